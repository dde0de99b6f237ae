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

# The document preview page, with the viewers that scripts/setup verified outside the tree.
set(TESSARIN_PREVIEW_WEB_DIR "$ENV{HOME}/.cache/tessarin-build/preview-web-2"
    CACHE PATH "Folder holding the verified viewers of the document preview page")
set(tessarin_preview_vendor marked.min.js purify.min.js jszip.min.js docx-preview.min.js xlsx.full.min.js pdf.min.js
    pdf.worker.min.js)
if(NOT EXISTS "${TESSARIN_PREVIEW_WEB_DIR}/.verified")
    message(FATAL_ERROR "No verified document preview viewers in ${TESSARIN_PREVIEW_WEB_DIR}: run scripts/setup first.")
endif()
set(tessarin_preview_files)
foreach(vendor IN LISTS tessarin_preview_vendor)
    set_source_files_properties("${TESSARIN_PREVIEW_WEB_DIR}/${vendor}" PROPERTIES QT_RESOURCE_ALIAS "vendor/${vendor}")
    list(APPEND tessarin_preview_files "${TESSARIN_PREVIEW_WEB_DIR}/${vendor}")
endforeach()
qt_add_resources(TessarinApp "tessarin_preview_page" PREFIX "/PreviewWeb" BASE "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb"
    FILES "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/preview.html" "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/preview.js"
          "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/preview.css" "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/markdown-worker.js"
          "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/text-decoding.js" "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/text-worker.js"
          "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/package-check.js" "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/document-worker.js"
          "${CMAKE_CURRENT_LIST_DIR}/PreviewWeb/sheet-worker.js")
qt_add_resources(TessarinApp "tessarin_preview_viewers" PREFIX "/PreviewWeb" FILES ${tessarin_preview_files})

# The global hot key grabs its key on the X11 root window through xcb.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSARIN_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(TessarinApp PRIVATE PkgConfig::TESSARIN_XCB)
