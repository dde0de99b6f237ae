# SQLCipher built from its amalgamation, which scripts/setup verifies and unpacks outside the tree.
set(TESSARIN_SQLCIPHER_DIR "$ENV{HOME}/.cache/tessarin-build/sqlcipher-4.5.5"
    CACHE PATH "Folder holding the verified SQLCipher amalgamation (sqlite3.c, sqlite3.h)")

if(NOT EXISTS "${TESSARIN_SQLCIPHER_DIR}/sqlite3.c" OR NOT EXISTS "${TESSARIN_SQLCIPHER_DIR}/.verified")
    message(FATAL_ERROR "No verified SQLCipher amalgamation in ${TESSARIN_SQLCIPHER_DIR}: run scripts/setup first.")
endif()

add_library(sqlcipher STATIC "${TESSARIN_SQLCIPHER_DIR}/sqlite3.c")
add_library(SQLCipher::SQLCipher ALIAS sqlcipher)
target_include_directories(sqlcipher SYSTEM BEFORE PUBLIC "${TESSARIN_SQLCIPHER_DIR}")
target_compile_definitions(sqlcipher
    PUBLIC
        SQLITE_HAS_CODEC
    PRIVATE
        SQLCIPHER_CRYPTO_OPENSSL
        SQLITE_ENABLE_FTS5
        SQLITE_TEMP_STORE=2
        SQLITE_THREADSAFE=1
        SQLITE_DEFAULT_FOREIGN_KEYS=0
        # Nothing reads SQLite's memory statistics, and no connection shares a cache: without
        # them every allocation skips a global lock and every statement the shared-cache checks.
        SQLITE_DEFAULT_MEMSTATUS=0
        SQLITE_OMIT_SHARED_CACHE
        SQLITE_OMIT_DEPRECATED)
# Not our code: keep its warnings out of ours.
target_compile_options(sqlcipher PRIVATE -w)
set_target_properties(sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 11)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
# Sanitizer builds check our code; instrumenting this large C file would only slow every build.
if(TESSARIN_SANITIZE OR TESSARIN_FUZZ)
    target_compile_options(sqlcipher PRIVATE -fno-sanitize=all)
endif()
