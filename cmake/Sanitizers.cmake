if(BRANNOX_SANITIZE AND NOT MSVC)
    # Applied to everything built here so that instrumented and plain code never mix. The
    # standard library's own checks catch what the sanitizers cannot see, such as reading an
    # empty std::optional.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=address,undefined)
endif()
