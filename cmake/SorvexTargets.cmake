# Product code lives in two libraries that the app, the tests and the benchmarks link:
# sorvex_core (engine, dsp, model: no GUI module) and sorvex_gui (everything on screen).
# Sources are found by folder so adding a file needs no edit here.

set(SORVEX_WARNINGS -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(SORVEX_WARNINGS_AS_ERRORS)
    list(APPEND SORVEX_WARNINGS -Werror)
endif()

# Each of our files would otherwise read 120 to 200 thousand lines of JUCE headers: the two
# libraries precompile the JUCE modules they may use, and the app, the tests and the
# benchmarks reuse those (CMake adds -Winvalid-pch, which says so should one not fit).
set(SORVEX_CORE_PCH
    <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h> <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_formats/juce_audio_formats.h> <juce_dsp/juce_dsp.h>
    <algorithm> <atomic> <cmath> <memory> <mutex> <vector>)
set(SORVEX_GUI_PCH ${SORVEX_CORE_PCH} <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>)

file(GLOB_RECURSE SORVEX_CORE_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/engine/*.cpp
    ${PROJECT_SOURCE_DIR}/src/dsp/*.cpp
    ${PROJECT_SOURCE_DIR}/src/model/*.cpp)
add_library(sorvex_core STATIC ${SORVEX_CORE_SOURCES})
target_include_directories(sorvex_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(sorvex_core PUBLIC juce_base)
# MP3 is decoded by libmpg123 (src/engine/Mp3AudioFormat), not by JUCE's own reader.
pkg_check_modules(SORVEX_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
target_link_libraries(sorvex_core PRIVATE PkgConfig::SORVEX_MPG123)
target_compile_options(sorvex_core PRIVATE ${SORVEX_WARNINGS})
target_compile_definitions(sorvex_core PUBLIC SORVEX_VERSION_STRING="${PROJECT_VERSION}")
target_precompile_headers(sorvex_core PRIVATE ${SORVEX_CORE_PCH})

file(GLOB_RECURSE SORVEX_GUI_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/ui/*.cpp
    ${PROJECT_SOURCE_DIR}/src/panels/*.cpp
    ${PROJECT_SOURCE_DIR}/src/docs/*.cpp
    ${PROJECT_SOURCE_DIR}/src/screen/*.cpp
    ${PROJECT_SOURCE_DIR}/src/guide/*.cpp
    ${PROJECT_SOURCE_DIR}/src/app/*.cpp)
list(FILTER SORVEX_GUI_SOURCES EXCLUDE REGEX ".*/src/app/Main\\.cpp$")
add_library(sorvex_gui STATIC ${SORVEX_GUI_SOURCES})

# Pictures and sounds built into the program, reached as SorvexAssets::<file>_<ext> through
# <SorvexAssets.h>. The dashboard recordings are written by sorvex_make_dash_sounds (below).
include(${CMAKE_CURRENT_LIST_DIR}/BinaryData.cmake)
file(GLOB SORVEX_ASSET_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.png ${PROJECT_SOURCE_DIR}/assets/*.ogg)
sorvex_add_binary_data(sorvex_assets NAMESPACE SorvexAssets HEADER_NAME SorvexAssets.h SOURCES ${SORVEX_ASSET_FILES})
set_target_properties(sorvex_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_link_libraries(sorvex_gui PUBLIC sorvex_core juce_gui juce_audio_gui sorvex_assets)
target_compile_options(sorvex_gui PRIVATE ${SORVEX_WARNINGS})
target_precompile_headers(sorvex_gui PRIVATE ${SORVEX_GUI_PCH})

add_executable(Sorvex ${PROJECT_SOURCE_DIR}/src/app/Main.cpp)
target_link_libraries(Sorvex PRIVATE sorvex_gui)
target_compile_options(Sorvex PRIVATE ${SORVEX_WARNINGS})
target_precompile_headers(Sorvex REUSE_FROM sorvex_gui)

# The dB conversion of every analyser frame runs on the audio thread: let the compiler
# vectorise its logarithm (accuracy is pinned by a test).
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/dsp/SpectrumDb.cpp
    PROPERTIES COMPILE_OPTIONS "-ffast-math;-fopenmp-simd" SKIP_PRECOMPILE_HEADERS ON)

# The generator of the dashboard test's five recordings (run by hand, not part of the build).
add_executable(sorvex_make_dash_sounds EXCLUDE_FROM_ALL
    ${PROJECT_SOURCE_DIR}/tools/MakeDashSounds.cpp
    ${PROJECT_SOURCE_DIR}/src/panels/image/DashSynthesis.cpp)
target_include_directories(sorvex_make_dash_sounds PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(sorvex_make_dash_sounds PRIVATE juce_base)
target_compile_options(sorvex_make_dash_sounds PRIVATE ${SORVEX_WARNINGS})

include(${CMAKE_CURRENT_LIST_DIR}/HeaderCheck.cmake)
