if(BRANNOX_SANITIZE AND NOT MSVC)
    # Applied to everything built here so that instrumented and plain code never mix. The
    # standard library's own checks catch what the sanitizers cannot see, such as reading an
    # empty std::optional.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=address,undefined)
    # With optimisation, GCC's flow analysis sees through the instrumentation into the standard
    # library's own templates (std::regex, std::function) and reports values there as maybe
    # uninitialised; the uninstrumented release build keeps that warning an error.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang 14 cannot compile a coroutine with the function-type check of
        # UndefinedBehaviorSanitizer ("Cannot represent a difference across sections").
        add_compile_options(-fno-sanitize=function)
    endif()
endif()

if(BRANNOX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzz targets need clang's libFuzzer (the fuzz preset uses clang++)")
    endif()
    # Coverage for the fuzzer in everything it runs; the targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
