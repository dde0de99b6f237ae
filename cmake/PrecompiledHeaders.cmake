# Precompiled headers: the Qt, QCoro and GoogleTest headers take about half of each file's
# compile time. Libraries, tools, benchmarks and fuzz targets reuse one set, test suites another;
# a reusing target must have the same compile options and at least the donor's definitions,
# which is why each donor links only the libraries every user of its set links.
option(TESSARIN_PCH "Precompile the heavy Qt, QCoro and GoogleTest headers" ON)

set(TESSARIN_PCH_HEADERS
    <algorithm> <functional> <memory> <optional> <string> <vector>
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
    <QObject> <QPointer> <QString> <QStringList> <QCoro/QCoroTask>)
set(TESSARIN_TEST_PCH_HEADERS ${TESSARIN_PCH_HEADERS} <gtest/gtest.h> <QSignalSpy>)
# Qt's test library defines the suite's own folders (for QFINDTESTDATA, which no test uses), and
# a precompiled header is only used under equal definitions: undefined, every suite can share one.
set(TESSARIN_TEST_UNDEFINES -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

if(TESSARIN_PCH)
    # GLib's pkg-config flags bring -pthread (_REENTRANT) to the files that use it; a
    # precompiled header is only used under the same definitions, so every file gets it.
    add_compile_options(-pthread)
    # Donor for libraries, tools, benchmarks and fuzz targets.
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/tessarin_pch.cpp" CONTENT "// precompiled headers only\n")
    add_library(tessarin_pch OBJECT "${CMAKE_BINARY_DIR}/generated/tessarin_pch.cpp")
    target_compile_options(tessarin_pch PRIVATE ${TESSARIN_WARNINGS})
    target_link_libraries(tessarin_pch PRIVATE Qt6::Core QCoro6::Core)
    target_precompile_headers(tessarin_pch PRIVATE ${TESSARIN_PCH_HEADERS})

    # Donor for every test suite, built with a test program's options.
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/tessarin_test_pch.cpp" CONTENT "// precompiled headers only\n")
    add_library(tessarin_test_pch OBJECT "${CMAKE_BINARY_DIR}/generated/tessarin_test_pch.cpp")
    target_compile_options(tessarin_test_pch PRIVATE ${TESSARIN_WARNINGS} ${TESSARIN_TEST_UNDEFINES})
    tessarin_test_build_options(tessarin_test_pch)
    target_link_libraries(tessarin_test_pch PRIVATE Qt6::Core Qt6::Test QCoro6::Core GTest::gtest)
    target_precompile_headers(tessarin_test_pch PRIVATE ${TESSARIN_TEST_PCH_HEADERS})
endif()

# GLib's headers name struct members "signals", which Qt's keyword macro would rewrite: files
# that include GLib-based headers (GLib, GIO, GStreamer, libnice) include them before any Qt
# header, so they keep out of the precompiled headers, which come first.
function(tessarin_glib_users target out_var)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(users)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
        if(NOT EXISTS "${source}")
            continue()
        endif()
        file(STRINGS "${source}" glib_includes REGEX "^#include <(glib|gio|gobject|gst|nice)[/.-]")
        if(glib_includes)
            list(APPEND users "${source}")
        endif()
    endforeach()
    set(${out_var} ${users} PARENT_SCOPE)
endfunction()

function(tessarin_pch_skip_glib_users target)
    tessarin_glib_users(${target} glib_users)
    if(glib_users)
        set_source_files_properties(${glib_users} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# Compile a library, tool or fuzz target with the shared precompiled headers.
function(tessarin_use_pch target)
    if(TESSARIN_PCH)
        target_precompile_headers(${target} REUSE_FROM tessarin_pch)
        tessarin_pch_skip_glib_users(${target})
    endif()
endfunction()

# Compile a test suite with the test suites' precompiled headers (one set, made once).
function(tessarin_test_pch target)
    target_compile_options(${target} PRIVATE ${TESSARIN_TEST_UNDEFINES})
    if(TESSARIN_PCH)
        target_precompile_headers(${target} REUSE_FROM tessarin_test_pch)
        tessarin_pch_skip_glib_users(${target})
    endif()
endfunction()
