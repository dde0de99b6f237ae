# Precompiled headers: the Qt, QCoro and GoogleTest headers take about half of each file's
# compile time. Libraries, tools and fuzz targets reuse one set; a reusing target must have the
# same compile options and at least the donor's definitions, which is why the donor links only
# QtCore and QCoro.
option(TESSARIN_PCH "Precompile the heavy Qt, QCoro and GoogleTest headers" ON)

set(TESSARIN_PCH_HEADERS
    <algorithm> <functional> <memory> <optional> <string> <vector>
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
    <QObject> <QPointer> <QString> <QStringList> <QCoro/QCoroTask>)
set(TESSARIN_TEST_PCH_HEADERS ${TESSARIN_PCH_HEADERS} <gtest/gtest.h> <QSignalSpy>)

if(TESSARIN_PCH)
    # Donor for libraries, tools, benchmarks and fuzz targets.
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/tessarin_pch.cpp" CONTENT "// precompiled headers only\n")
    add_library(tessarin_pch OBJECT "${CMAKE_BINARY_DIR}/generated/tessarin_pch.cpp")
    target_compile_options(tessarin_pch PRIVATE ${TESSARIN_WARNINGS})
    target_link_libraries(tessarin_pch PRIVATE Qt6::Core QCoro6::Core)
    target_precompile_headers(tessarin_pch PRIVATE ${TESSARIN_PCH_HEADERS})
endif()

# Compile a library, tool or fuzz target with the shared precompiled headers.
function(tessarin_use_pch target)
    if(TESSARIN_PCH)
        target_precompile_headers(${target} REUSE_FROM tessarin_pch)
    endif()
endfunction()

# A test suite precompiles its own: Qt's test library defines a macro with the suite's folder
# in it, and clang refuses a precompiled header made with another value.
function(tessarin_test_pch target)
    if(TESSARIN_PCH)
        target_precompile_headers(${target} PRIVATE ${TESSARIN_TEST_PCH_HEADERS})
    endif()
endfunction()
