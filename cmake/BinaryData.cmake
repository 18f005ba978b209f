# JUCE's juce_add_binary_data rewrites its list of input files at every configure, and
# its generator depends on that list alone: since the build script configures before every
# build, each start regenerated every BinaryData file and linked again, while a changed
# picture or sound regenerated nothing. This is the same target with the list written
# only when it changes and the generator depending on the files themselves.
function(sorvex_add_binary_data target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})
    list(LENGTH ARG_SOURCES count)
    if(count LESS 1)
        message(FATAL_ERROR "sorvex_add_binary_data needs at least one file")
    endif()

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode")
    file(MAKE_DIRECTORY "${folder}")

    set(outputs)
    foreach(index RANGE 1 ${count})
        list(APPEND outputs "${folder}/BinaryData${index}.cpp")
    endforeach()
    list(APPEND outputs "${folder}/${ARG_HEADER_NAME}")

    set(lines)
    foreach(name IN LISTS ARG_SOURCES)
        get_filename_component(name "${name}" ABSOLUTE)
        string(APPEND lines "${name}\n")
    endforeach()
    set(list_file "${folder}/input_file_list")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${lines}" @ONLY)

    add_custom_command(OUTPUT ${outputs}
        COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}" "${folder}" "${list_file}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}"
        DEPENDS "${list_file}" ${ARG_SOURCES}
        VERBATIM)

    add_library(${target} STATIC ${outputs})
    target_include_directories(${target} INTERFACE "${folder}")
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
