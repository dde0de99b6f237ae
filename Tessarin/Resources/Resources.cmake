# The application's resources: the English translation of the Chinese source texts, compiled
# with lrelease and embedded under ":/i18n".
find_program(TESSARIN_LRELEASE NAMES lrelease lrelease-qt6 PATHS /usr/lib/qt6/bin /usr/lib/qt6/libexec REQUIRED)
set(tessarin_ts "${CMAKE_CURRENT_LIST_DIR}/translations/tessarin_en.ts")
set(tessarin_qm "${CMAKE_CURRENT_BINARY_DIR}/i18n/tessarin_en.qm")
add_custom_command(OUTPUT "${tessarin_qm}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/i18n"
    COMMAND "${TESSARIN_LRELEASE}" -silent "${tessarin_ts}" -qm "${tessarin_qm}"
    DEPENDS "${tessarin_ts}" VERBATIM)
set_source_files_properties("${tessarin_qm}" PROPERTIES GENERATED TRUE)
qt_add_resources(TessarinApp "tessarin_translations" PREFIX "/i18n" BASE "${CMAKE_CURRENT_BINARY_DIR}/i18n"
    FILES "${tessarin_qm}")

# The global hot key grabs its key on the X11 root window through xcb.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSARIN_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(TessarinApp PRIVATE PkgConfig::TESSARIN_XCB)
