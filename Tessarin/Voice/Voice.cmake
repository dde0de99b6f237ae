# Voice messages record and play through GStreamer (the AAC encoder and decoder come from the
# libav plug-ins).
pkg_check_modules(VOICE_GST REQUIRED IMPORTED_TARGET gstreamer-1.0>=1.22)
target_link_libraries(TessarinApp PUBLIC PkgConfig::VOICE_GST)
