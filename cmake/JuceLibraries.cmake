# The JUCE modules are compiled once, into two static libraries: juce_base has no GUI
# module (it is all the engine, DSP and models may use) and juce_gui adds graphics and
# GUI on top. Every JUCE configuration define lives here, so changing one is one edit.

find_package(Threads REQUIRED)
pkg_check_modules(SORVEX_SYSLIBS REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg alsa)
# libcurl is opened when the first web request is made (the update check), not linked:
# with the 27 libraries it brings along it was most of the dynamic loading at every start.
pkg_check_modules(SORVEX_CURL REQUIRED libcurl)
pkg_check_modules(SORVEX_GUILIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig x11 xext)

set(SORVEX_JUCE_DEFINES
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_ALSA=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)

set(SORVEX_BASE_LINK PkgConfig::SORVEX_SYSLIBS Threads::Threads ${CMAKE_DL_LIBS} rt)

pkg_check_modules(SORVEX_JACK IMPORTED_TARGET jack)
if(SORVEX_JACK_FOUND)
    list(APPEND SORVEX_JUCE_DEFINES JUCE_JACK=1)
else()
    list(APPEND SORVEX_JUCE_DEFINES JUCE_JACK=0)
endif()

if(SORVEX_USE_FFTW)
    pkg_check_modules(SORVEX_FFTW REQUIRED IMPORTED_TARGET fftw3f)
    list(APPEND SORVEX_JUCE_DEFINES JUCE_DSP_USE_STATIC_FFTW=1)
    # The planner lock that lets every thread plan (fftwf_make_planner_thread_safe).
    find_library(SORVEX_FFTW_THREADS NAMES fftw3f_threads REQUIRED)
    list(APPEND SORVEX_BASE_LINK PkgConfig::SORVEX_FFTW ${SORVEX_FFTW_THREADS})
endif()

function(sorvex_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;LINK" ${ARGN})
    set(sources)
    set(available)
    foreach(module IN LISTS ARG_MODULES)
        list(APPEND sources "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
        list(APPEND available "JUCE_MODULE_AVAILABLE_${module}=1")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
    target_compile_definitions(${name} PUBLIC ${SORVEX_JUCE_DEFINES} ${available})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # JUCE's own sources are not ours to fix: keep their warnings out of the build log.
    target_compile_options(${name} PRIVATE -w)
endfunction()

sorvex_add_juce_library(juce_base
    MODULES juce_core juce_events juce_data_structures juce_audio_basics
            juce_audio_devices juce_audio_formats juce_dsp
    LINK ${SORVEX_BASE_LINK})
target_include_directories(juce_base PRIVATE ${SORVEX_CURL_INCLUDE_DIRS})
if(SORVEX_JACK_FOUND)
    target_include_directories(juce_base PRIVATE ${SORVEX_JACK_INCLUDE_DIRS})
endif()
if(SORVEX_FUZZ)
    # JUCE's FLAC reader shifts every negative sample left (defined since C++20, compiled as
    # the arithmetic shift): the fuzz build's UBSan would stop at the first FLAC it plays.
    target_compile_options(juce_base PRIVATE -fno-sanitize=shift-base)
endif()

sorvex_add_juce_library(juce_gui
    MODULES juce_graphics juce_gui_basics
    LINK juce_base PkgConfig::SORVEX_GUILIBS)

# The framework's audio device selector (juce_audio_utils) and the modules it needs, kept
# apart so the GUI library above is not rebuilt for them.
sorvex_add_juce_library(juce_audio_gui
    MODULES juce_gui_extra juce_audio_processors juce_audio_utils
    LINK juce_gui)
