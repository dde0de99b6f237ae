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
set(TESSARIN_UNITY_BATCH 8 CACHE STRING "Files per batch of a test suite marked UNITY")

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
    set(filter "")
    if(ARG_SERIAL)
        set(filter TEST_FILTER "-${ARG_SERIAL}")
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "${ARG_SERIAL}"
            PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        ${filter}
        PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
