# The application's own platform layers and the system libraries behind them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(TessarinApp PUBLIC PkgConfig::QRENCODE)
find_library(PAM_LIBRARY pam REQUIRED)
target_link_libraries(TessarinApp PUBLIC ${PAM_LIBRARY})
find_package(ZXing REQUIRED)
target_link_libraries(TessarinApp PUBLIC ZXing::ZXing)
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
target_link_libraries(TessarinApp PUBLIC Qt6::Multimedia)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-i18n icu-uc)
target_link_libraries(TessarinApp PUBLIC PkgConfig::ICU)
find_library(CLD2_LIBRARY cld2 REQUIRED)
target_link_libraries(TessarinApp PUBLIC ${CLD2_LIBRARY})
find_package(Qt6 REQUIRED COMPONENTS DBus TextToSpeech)
target_link_libraries(TessarinApp PUBLIC Qt6::DBus Qt6::TextToSpeech)

# The message tones are made by our own script at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(message_tones_dir "${CMAKE_BINARY_DIR}/resources/messages")
set(message_tones "${message_tones_dir}/MessageTone1.wav" "${message_tones_dir}/MessageTone2.wav"
                  "${message_tones_dir}/MessageTone3.wav" "${message_tones_dir}/MessageTone4.wav")
add_custom_command(OUTPUT ${message_tones}
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/make-message-tones.py" "${message_tones_dir}"
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make-message-tones.py"
    COMMENT "Making the message tones")
add_custom_target(message_tones ALL DEPENDS ${message_tones})
add_dependencies(TessarinApp message_tones)
# On the one file that reads it, so the other files keep the command line they share with the cache.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/Notifications/MessageTonePlayer.cpp"
    PROPERTIES COMPILE_DEFINITIONS TESSARIN_MESSAGE_TONES_DIR="${message_tones_dir}")

# Screenshots read the X11 window list and ask the X server which process owns a window.
pkg_check_modules(SCREEN_CAPTURE_XCB REQUIRED IMPORTED_TARGET xcb xcb-res)
target_link_libraries(TessarinApp PRIVATE PkgConfig::SCREEN_CAPTURE_XCB)

# Text in screenshots and pictures is read by Tesseract with the system's language data.
# Its C interface is opened at the first recognition, not linked (TesseractLibrary): only its
# headers, taken where the library was linked, so every file keeps its compile flags.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
add_library(TesseractHeaders INTERFACE)
target_include_directories(TesseractHeaders SYSTEM INTERFACE ${TESSERACT_INCLUDE_DIRS})
target_link_libraries(TessarinApp PRIVATE TesseractHeaders)

# Received files are checked by their content type (GIO's guess beside Qt's) before they are opened.
pkg_check_modules(CONTENT_TYPES REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(TessarinApp PRIVATE PkgConfig::CONTENT_TYPES)
