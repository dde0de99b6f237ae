# The application's own platform layers and the system libraries behind them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(TessarinApp PUBLIC PkgConfig::QRENCODE)
find_library(PAM_LIBRARY pam REQUIRED)
target_link_libraries(TessarinApp PUBLIC ${PAM_LIBRARY})
