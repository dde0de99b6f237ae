# One static library per module. Sources are picked up from the module's feature folders,
# so adding a file never means editing a list. Headers are included by their path from the
# repository root ("TessarinCore/Identifiers/TypedID.h"), so a name always says its module.
find_package(Threads REQUIRED)

set(TESSARIN_WARNINGS -Wall -Wextra)
include(${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaders.cmake)

# Qt's moc step does not notice a header that a re-glob added to an existing build folder:
# its dependency list names the folder's CMake inputs and the headers it saw last time.
# A stamp holding the digest of the target's source list, read as a configure input, is
# rewritten exactly when that list changes, and so reruns the moc step.
function(tessarin_autogen_follows_sources target)
    get_target_property(target_sources ${target} SOURCES)
    string(SHA1 digest "${target_sources}")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.stamp")
    file(CONFIGURE OUTPUT "${stamp}" CONTENT "${digest}\n")
    configure_file("${stamp}" "${stamp}.seen" COPYONLY)
endfunction()

# A feature folder with its own CMakeLists.txt is its own library: its files stay out of the
# enclosing module's glob.
function(tessarin_exclude_own_targets list_var)
    file(GLOB_RECURSE own_lists "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    set(kept ${${list_var}})
    foreach(own_list IN LISTS own_lists)
        get_filename_component(own_dir "${own_list}" DIRECTORY)
        list(FILTER kept EXCLUDE REGEX "^${own_dir}/")
    endforeach()
    set(${list_var} ${kept} PARENT_SCOPE)
endfunction()

# CI builds every module from scratch, where batches of files cost half as much to compile as
# the files one by one; a developer's rebuild after an edit is faster without them.
option(TESSARIN_UNITY_LIBRARIES "Compile the files of the modules in batches" OFF)

# Batches a module's files when TESSARIN_UNITY_LIBRARIES is on. Files that include GLib-based
# headers stay alone: those headers must come before any Qt header, which a batch cannot promise.
function(tessarin_unity_library target)
    if(NOT TESSARIN_UNITY_LIBRARIES)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSARIN_UNITY_BATCH})
    # As in the test suites' batches: GCC takes each batched file for a header.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    tessarin_glib_users(${target} glib_users)
    if(glib_users)
        set_source_files_properties(${glib_users} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

function(tessarin_module name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    tessarin_exclude_own_targets(sources)
    if(NOT sources)
        # A module with nothing compiled yet still passes its dependencies on.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
        return()
    endif()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    tessarin_exclude_own_targets(headers)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${TESSARIN_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    tessarin_autogen_follows_sources(${name})
    tessarin_use_pch(${name})
    tessarin_unity_library(${name})
endfunction()

# A suite marked UNITY compiles its files in batches: the fixtures, fakes and GoogleTest code its
# files share are compiled once per batch instead of once per file, which halves the suite's
# compile time. Its files then share translation units, so the names in their anonymous
# namespaces (helpers, fixtures, `using` aliases) must differ across the suite.
option(TESSARIN_UNITY_TESTS "Compile the files of test suites marked UNITY in batches" ON)
set(TESSARIN_TEST_SHARDS 0 CACHE STRING "0: one CTest test per case; N: each suite as N CTest tests that run every Nth case in one process")
set(TESSARIN_UNITY_BATCH 8 CACHE STRING "Files per batch of a test suite marked UNITY")

# Cases that the instrumented build does not run until their fault is mended, each listed with why
# in tests/sanitizer-pending.txt (the list may only shrink), as one GoogleTest filter.
set(TESSARIN_SANITIZER_PENDING "")
if(TESSARIN_SANITIZE AND NOT TESSARIN_FUZZ)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/sanitizer-pending.txt")
    file(STRINGS "${PROJECT_SOURCE_DIR}/tests/sanitizer-pending.txt" pending_lines REGEX "^[^#]")
    foreach(line IN LISTS pending_lines)
        string(REGEX MATCH "^[^ ]+" pattern "${line}")
        list(APPEND TESSARIN_SANITIZER_PENDING ${pattern})
    endforeach()
    list(JOIN TESSARIN_SANITIZER_PENDING ":" TESSARIN_SANITIZER_PENDING)
endif()

# One GoogleTest executable per test folder; every case becomes a CTest test "Suite.Case".
# GUI suites are the screen tests: they get a QApplication (offscreen) and run in the normal
# build only; every other suite gets a QCoreApplication and runs in the instrumented build too.
# SERIAL names the cases (a GoogleTest filter) that run with no other test beside them.
function(tessarin_test_suite name label)
    cmake_parse_arguments(ARG "GUI;WEB;UNITY" "SERIAL" "LIBS" ${ARGN})
    # Suites that show web pages are screen suites with a main of their own.
    set(gui_support TestSupportGui)
    if(ARG_WEB)
        set(ARG_GUI TRUE)
        set(gui_support TestSupportWeb)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    tessarin_exclude_own_targets(sources)
    if(NOT sources)
        return()
    endif()
    if(ARG_GUI AND NOT TESSARIN_SCREENS)
        # Defined, so a suite's own lines still apply, but neither built nor registered.
        add_executable(${name} EXCLUDE_FROM_ALL ${sources})
        target_link_libraries(${name} PRIVATE ${gui_support} ${ARG_LIBS})
        return()
    endif()
    add_executable(${name} ${sources})
    tessarin_autogen_follows_sources(${name})
    target_compile_options(${name} PRIVATE ${TESSARIN_WARNINGS})
    tessarin_test_build_options(${name})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE ${gui_support} ${ARG_LIBS})
        if(ARG_WEB)
            target_link_libraries(${name} PRIVATE TessarinWeb)
        endif()
    else()
        target_link_libraries(${name} PRIVATE TestSupport ${ARG_LIBS})
    endif()
    tessarin_test_pch(${name})
    if(ARG_UNITY AND TESSARIN_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSARIN_UNITY_BATCH})
        # GCC warns when a type outside an anonymous namespace (a TEST_F) derives from one inside
        # it in an included file, because a header would break the one-definition rule. A batch
        # includes its files, but each is compiled exactly once, so there is no such header.
        target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    # What the suite's main run leaves out (the serial cases, the pending ones), and what the
    # serial run leaves out, as GoogleTest filters.
    set(left_out "${ARG_SERIAL}")
    set(serial_left_out "")
    if(TESSARIN_SANITIZER_PENDING)
        string(JOIN ":" left_out ${left_out} ${TESSARIN_SANITIZER_PENDING})
        set(serial_left_out "-${TESSARIN_SANITIZER_PENDING}")
    endif()
    if(left_out)
        set(left_out "-${left_out}")
    endif()
    if(TESSARIN_TEST_SHARDS GREATER 0)
        tessarin_add_test_shards(${name} ${label} "${ARG_SERIAL}" "${left_out}" "${serial_left_out}")
        return()
    endif()
    set(filter "")
    if(left_out)
        set(filter TEST_FILTER "${left_out}")
    endif()
    if(ARG_SERIAL)
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "${ARG_SERIAL}${serial_left_out}"
            PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        ${filter}
        PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# A process per case costs most of an instrumented run: starting one (the sanitizers' shadow
# memory, Qt, fonts) and the leak check at its end take longer than most cases. Sharded, a suite
# runs as a few processes, each taking every Nth case (GoogleTest's own sharding), so CTest still
# spreads the work over the cores; a failing case is named in its shard's output.
function(tessarin_add_test_shards name label serial left_out serial_left_out)
    set(environment "QT_QPA_PLATFORM=offscreen" "GTEST_TOTAL_SHARDS=${TESSARIN_TEST_SHARDS}")
    set(filter "")
    if(left_out)
        set(filter "--gtest_filter=${left_out}")
    endif()
    if(serial)
        add_test(NAME ${name}.serial COMMAND ${name} "--gtest_filter=${serial}${serial_left_out}")
        set_tests_properties(${name}.serial PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL TRUE)
    endif()
    math(EXPR last "${TESSARIN_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${name}.${index} COMMAND ${name} ${filter})
        set_tests_properties(${name}.${index} PROPERTIES LABELS ${label}
            ENVIRONMENT "${environment};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()
