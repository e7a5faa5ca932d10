# Links every tool name in TOOLS_DIR to TARGET_FILE (run at build time).
foreach(name IN LISTS NAMES)
    file(CREATE_LINK "${TARGET_FILE}" "${TOOLS_DIR}/${name}" SYMBOLIC)
endforeach()
