# Sanitizer and fuzzing instrumentation. CI builds twice: GCC with TESSARIN_SANITIZE for the whole
# suite, screens included, and clang with TESSARIN_FUZZ for the fuzz targets alone.
if(TESSARIN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSARIN_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
if(TESSARIN_FUZZ)
    set(TESSARIN_SANITIZE ON)
endif()
if(NOT TESSARIN_SANITIZE)
    return()
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
option(TESSARIN_FUZZ_OPTIMIZE "Compile the fuzz build at -O1 rather than -O0" ON)
if(TESSARIN_FUZZ AND TESSARIN_FUZZ_OPTIMIZE)
    # Fuzzing wants executions a second: -O1, the sanitizers' usual level. CI turns it off: its
    # cold build of the fuzzed libraries takes half the time at -O0, more than its few seconds
    # of fuzzing a target gain from -O1.
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-O1>)
else()
    # The instrumented build checks and does not need to be fast: GCC with both sanitizers compiles
    # a batch of files at -O0 in two thirds of its time at -O1 (the build is most of a CI run on
    # two cores), and the reports stay exact.
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-O0>)
endif()
add_link_options(-fsanitize=address,undefined)
# GCC's AddressSanitizer runtime is a shared library that must be loaded first: programs that get
# another library preloaded (pam_wrapper) preload this one before it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE TESSARIN_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang 14 cannot emit the function-type check for split coroutines, so that one check is off.
    add_compile_options(-fno-sanitize=function)
endif()
if(TESSARIN_FUZZ)
    # Everything gets the fuzzer's coverage; only the fuzz targets link its main. Test programs
    # link the no-op coverage hooks of the sanitizer runtime.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
