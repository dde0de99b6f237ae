# What keeps a cold build cheap. Line tables are enough for backtraces and sanitizer reports and
# cost a quarter less compile time than full debug information, and far less to link.
if(TESSARIN_DEBUG_INFO STREQUAL "lines")
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
elseif(NOT TESSARIN_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "TESSARIN_DEBUG_INFO is lines or full, not ${TESSARIN_DEBUG_INFO}")
endif()

# Test programs are built to check, not to be fast: -O1 compiles them a fifth faster (the
# instrumented build compiles everything at -O0). In the instrumented build they keep AddressSanitizer but leave out the undefined-behaviour checks,
# which made GCC take twice as long over them (the type checks of every call through a class
# with virtual functions above all): the code under test carries both. They need no fuzzer
# coverage either, which only the fuzz targets read.
function(tessarin_test_build_options target)
    if(NOT TESSARIN_SANITIZE OR TESSARIN_FUZZ)
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
    endif()
    if(TESSARIN_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
    if(TESSARIN_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# Links are the last steps of a build and run nearly alone: lld links a test program in a quarter
# of the default linker's CPU time and a tenth of its wall time.
find_program(TESSARIN_LLD ld.lld)
if(TESSARIN_LLD)
    add_link_options(-fuse-ld=lld)
endif()
