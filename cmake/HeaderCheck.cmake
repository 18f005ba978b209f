# Every header compiles on its own: one translation unit per header that includes only it,
# built without the precompiled JUCE modules, which would hide an include it lacks. Headers
# of the core (engine, dsp, model) see only the core's modules, the rest those of the GUI.
# Each unit reads the JUCE headers whole (a GUI header costs seconds), so the program's own
# build leaves them out and the test command builds them (ccache keeps them): a missing
# include fails the tests' build.
function(sorvex_add_header_check name library)
    set(units)
    foreach(folder IN LISTS ARGN)
        file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
        foreach(header IN LISTS headers)
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${header})
            string(REGEX REPLACE "[/.]" "_" unit ${relative})
            set(unit ${CMAKE_BINARY_DIR}/header_check/${unit}.cpp)
            # Written only when its text changes, so a configure rebuilds nothing.
            file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${relative}\"\n")
            list(APPEND units ${unit})
        endforeach()
    endforeach()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${units})
    target_link_libraries(${name} PRIVATE ${library})
    target_compile_options(${name} PRIVATE ${SORVEX_WARNINGS})
endfunction()

sorvex_add_header_check(sorvex_core_headers sorvex_core engine dsp model)
sorvex_add_header_check(sorvex_gui_headers sorvex_gui ui screen panels docs guide app)
add_custom_target(sorvex_headers DEPENDS sorvex_core_headers sorvex_gui_headers)
