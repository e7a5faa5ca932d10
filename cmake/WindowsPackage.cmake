# The product folder as it is installed and packaged:
#   <prefix>/brannox-vpn.exe, the Qt libraries and plugins (windeployqt) and every other library
#        they load (pcre2, zlib, harfbuzz, freetype, brotli, libpng, libjpeg, ...)
#   <prefix>/data/assets/assets/...                      textures, logo, fonts
#   <prefix>/data/assets/third_party/sing-box/sing-box.exe and sing-box-version.json
#   <prefix>/redist/vc_redist.x64.exe                    for the installer, not installed itself
# sing-box.exe itself is not built here: the packaging step fetches the official release for the
# version sing-box-version.json names and checks its SHA-256 (packaging/windows/fetch-sing-box.ps1)
# into BRANNOX_SING_BOX_EXE before the install.
set(BRANNOX_SING_BOX_EXE "${PROJECT_BINARY_DIR}/sing-box/sing-box.exe" CACHE FILEPATH
    "The checked sing-box.exe the installed product ships")

# Installs the Visual C++ runtime's own installer beside the product folder's content; the
# installer runs it (the product does not carry the runtime's libraries itself).
function(brannox_install_vc_redist)
    if(NOT MSVC)
        return()
    endif()
    install(CODE [[
        set(redist "$ENV{VCToolsRedistDir}vc_redist.x64.exe")
        if(NOT EXISTS "${redist}")
            message(FATAL_ERROR "vc_redist.x64.exe is missing: install from a Developer PowerShell for VS 2022 (it sets VCToolsRedistDir)")
        endif()
        file(INSTALL "${redist}" DESTINATION "${CMAKE_INSTALL_PREFIX}/redist")
    ]])
endfunction()

function(brannox_install_application target)
    if(WIN32)
        set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION .)
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/" DESTINATION data/assets/assets
            PATTERN "README.md" EXCLUDE) # the font licences travel with the fonts
    install(FILES "${PROJECT_SOURCE_DIR}/third_party/sing-box/sing-box-version.json"
            DESTINATION data/assets/third_party/sing-box)
    if(NOT WIN32)
        return()
    endif()
    install(CODE "
        if(NOT EXISTS \"${BRANNOX_SING_BOX_EXE}\")
            message(FATAL_ERROR \"sing-box.exe is missing: run packaging/windows/fetch-sing-box.ps1 first\")
        endif()")
    install(FILES "${BRANNOX_SING_BOX_EXE}" DESTINATION data/assets/third_party/sing-box
            OPTIONAL)

    # windeployqt is Qt's own tool: Qt's CMake package names it (vcpkg keeps it under
    # <installed>/tools/Qt6/bin, never on PATH); a Qt without that target is searched beside
    # its libraries.
    if(TARGET Qt6::windeployqt)
        set(windeployqt "$<TARGET_FILE:Qt6::windeployqt>")
    else()
        find_program(BRANNOX_WINDEPLOYQT NAMES windeployqt windeployqt6
                     HINTS "${Qt6_DIR}/../../tools/Qt6/bin" "${Qt6_DIR}/../../../bin"
                     NO_DEFAULT_PATH)
        set(windeployqt "${BRANNOX_WINDEPLOYQT}")
    endif()
    install(CODE "
        if(NOT EXISTS \"${windeployqt}\")
            message(FATAL_ERROR \"windeployqt was not found beside Qt (${windeployqt})\")
        endif()
        execute_process(COMMAND \"${windeployqt}\" --release --no-translations
                                --no-system-d3d-compiler --no-opengl-sw --no-compiler-runtime
                                \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${target}>\"
                        RESULT_VARIABLE deployed)
        if(NOT deployed EQUAL 0)
            message(FATAL_ERROR \"windeployqt failed\")
        endif()")

    # windeployqt copies Qt's own libraries and plugins, not the libraries they load in turn
    # (vcpkg's Qt links pcre2, zlib, harfbuzz, freetype, brotli, ...; the JPEG plugin libjpeg).
    # Every library of the folder, plugins included, is followed to what it needs; what is not
    # Windows' own comes from the folders of the Qt and QCoro libraries (vcpkg's bin folder).
    # The Visual C++ runtime is Windows' own once the installer has installed it.
    install(CODE "
        set(search_dirs \"$<TARGET_FILE_DIR:Qt6::Core>\" \"$<TARGET_FILE_DIR:QCoro6::Core>\")
        set(exe \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${target}>\")
        include(\"${PROJECT_SOURCE_DIR}/cmake/DeployRuntimeLibraries.cmake\")
        brannox_deploy_runtime_libraries(\"\${exe}\" \"\${search_dirs}\")")
    brannox_install_vc_redist()
endfunction()
