if(BRANNOX_SANITIZE AND NOT MSVC)
    # Applied to everything built here so that instrumented and plain code never mix.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
