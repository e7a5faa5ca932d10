# Run at install time (cmake --install): copies into the folder of `executable` every library
# that it or any library already in its folder tree (Qt's plugins included) loads and that is
# not Windows' own, found in `search_dirs`. A library found nowhere fails the install: the
# program would not start on a clean PC.
function(brannox_deploy_runtime_libraries executable search_dirs)
    get_filename_component(prefix "${executable}" DIRECTORY)
    file(GLOB_RECURSE libraries "${prefix}/*.dll")
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES "${executable}"
        LIBRARIES ${libraries}
        DIRECTORIES ${search_dirs}
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR unresolved
        # The API sets and the system folder are Windows' own; so is the Visual C++ runtime
        # once the installer has run its installer.
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
        POST_EXCLUDE_REGEXES "[/\\\\][Ss][Yy][Ss][Tt][Ee][Mm]32[/\\\\]"
                             "[/\\\\][Ss][Yy][Ss][Ww][Oo][Ww]64[/\\\\]")
    foreach(library IN LISTS resolved)
        get_filename_component(directory "${library}" DIRECTORY)
        # What windeployqt already put into the folder stays where it is.
        file(TO_CMAKE_PATH "${directory}" directory)
        string(FIND "${directory}" "${prefix}" inside)
        if(NOT inside EQUAL 0)
            file(INSTALL "${library}" DESTINATION "${prefix}")
        endif()
    endforeach()
    if(unresolved)
        message(FATAL_ERROR "libraries the program needs were not found: ${unresolved}")
    endif()
endfunction()
