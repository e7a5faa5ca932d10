# The product folder as it is installed and packaged:
#   <prefix>/brannox-vpn.exe (+ the Qt libraries windeployqt adds)
#   <prefix>/data/assets/assets/...                      textures, logo, fonts
#   <prefix>/data/assets/third_party/sing-box/sing-box.exe and sing-box-version.json
# sing-box.exe itself is not built here: the packaging step fetches the official release for the
# version sing-box-version.json names and checks its SHA-256 (packaging/windows/fetch-sing-box.ps1)
# into BRANNOX_SING_BOX_EXE before the install.
set(BRANNOX_SING_BOX_EXE "${PROJECT_BINARY_DIR}/sing-box/sing-box.exe" CACHE FILEPATH
    "The checked sing-box.exe the installed product ships")

function(brannox_install_application target)
    if(WIN32)
        # Elevation (the TUN needs it), DPI awareness, long paths, supported Windows versions.
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/packaging/windows/brannox-vpn.manifest")
        set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION .)
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/" DESTINATION data/assets/assets
            PATTERN "README.md" EXCLUDE) # the font licences travel with the fonts
    install(FILES "${PROJECT_SOURCE_DIR}/third_party/sing-box/sing-box-version.json"
            DESTINATION data/assets/third_party/sing-box)
    if(WIN32)
        install(CODE "
            if(NOT EXISTS \"${BRANNOX_SING_BOX_EXE}\")
                message(FATAL_ERROR \"sing-box.exe is missing: run packaging/windows/fetch-sing-box.ps1 first\")
            endif()")
        install(FILES "${BRANNOX_SING_BOX_EXE}" DESTINATION data/assets/third_party/sing-box
                OPTIONAL)
        # The Qt libraries and plugins beside the executable.
        install(CODE "
            execute_process(COMMAND windeployqt --release --no-translations
                                    --no-system-d3d-compiler --no-opengl-sw
                                    \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${target}>\"
                            RESULT_VARIABLE deployed)
            if(NOT deployed EQUAL 0)
                message(FATAL_ERROR \"windeployqt failed\")
            endif()")
    endif()
endfunction()
