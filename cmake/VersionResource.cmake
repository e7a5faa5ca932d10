# Gives a Windows executable its resources: the version (built from the project version, the same
# numbers the program reports about itself), the icon (IDI_ICON1, which Qt also takes for the
# window), and the application manifest when one is given. One resource file for every compiler:
# MSVC's rc and MinGW's windres read the same text.
#   brannox_add_version_resource(<target> <description> [MANIFEST <file>])
function(brannox_add_version_resource target description)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(ARG "" "MANIFEST" "" ${ARGN})
    set(BRANNOX_FILE_DESCRIPTION "${description}")
    set(BRANNOX_ORIGINAL_FILENAME "${target}.exe")
    set(BRANNOX_BUILD_NUMBER "${PROJECT_VERSION_TWEAK}")
    if(BRANNOX_BUILD_NUMBER STREQUAL "")
        set(BRANNOX_BUILD_NUMBER 0)
    endif()
    set(BRANNOX_ICON_FILE "${PROJECT_SOURCE_DIR}/packaging/windows/brannox-vpn.ico")
    set(BRANNOX_MANIFEST_LINE "")
    if(ARG_MANIFEST)
        # 1 = CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 = RT_MANIFEST
        set(BRANNOX_MANIFEST_LINE "1 24 \"${ARG_MANIFEST}\"")
        if(MSVC)
            # The manifest comes from the resource file alone: the linker makes none of its own,
            # so its "asInvoker" UAC entry never meets requireAdministrator in a merge.
            target_link_options(${target} PRIVATE /MANIFEST:NO)
        endif()
    endif()
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/resources.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()
