# The install layout of a desktop program and its Debian package. The translations and the
# document preview page are compiled into the binary; the message tones are files, found by the
# binary in ../share/tessarin/messages beside its own folder, and the web module in ../lib/tessarin.
include(GNUInstallDirs)
set(tessarin_desktop "${PROJECT_SOURCE_DIR}/Tessarin/Resources/Desktop")
install(TARGETS tessarin RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The web engine's pages, opened by the binary from ../lib/tessarin beside its own folder.
install(TARGETS tessarin-web LIBRARY DESTINATION lib/tessarin)
install(DIRECTORY "${CMAKE_BINARY_DIR}/resources/messages/" DESTINATION "${CMAKE_INSTALL_DATADIR}/tessarin/messages"
    FILES_MATCHING PATTERN "*.wav")
install(FILES "${tessarin_desktop}/com.vemlo.Tessarin.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${tessarin_desktop}/com.vemlo.Tessarin.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(DIRECTORY "${CMAKE_BINARY_DIR}/share/icons/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")

# cpack -G DEB: the shared libraries' packages come from dpkg-shlibdeps; the rest are the
# run-time packages of scripts/packages.txt that the binary loads or runs without linking them.
set(CPACK_PACKAGE_NAME tessarin)
set(CPACK_PACKAGE_VENDOR vemlo)
set(CPACK_PACKAGE_CONTACT "vemlo <packages@vemlo.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "End-to-end encrypted desktop chat client")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The line tables stay in the build folder; the package carries the stripped binary.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    # Qt's platform plugins (X11, Wayland), its image formats, its TLS backend is in libqt6network6;
    # HEIC and HEIF pictures (libheif is opened when first needed)
    "qt6-qpa-plugins, qt6-image-formats-plugins, qt6-translations-l10n, libheif1"
    # the document preview's web engine process and its resources
    "libqt6webenginecore6-bin"
    # call media, voice messages (AAC) and message tones through GStreamer
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio, gstreamer1.0-libav"
    # reading aloud
    "qt6-speech-speechd-plugin, espeak-ng"
    # text recognition (its library is opened when first needed) and its data, the fonts the design uses
    "libtesseract5, tesseract-ocr-chi-sim, tesseract-ocr-eng, fonts-noto-cjk, fonts-noto-color-emoji")
list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The keys go to the desktop's Secret Service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc")
include(CPack)
