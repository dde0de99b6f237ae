# What keeps a cold build cheap. Line tables are enough for backtraces and sanitizer reports and
# cost a quarter less compile time than full debug information, and far less to link.
if(TESSARIN_DEBUG_INFO STREQUAL "lines")
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
elseif(NOT TESSARIN_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "TESSARIN_DEBUG_INFO is lines or full, not ${TESSARIN_DEBUG_INFO}")
endif()
