# Every external library, found once; targets link the imported names below.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network DBus Concurrent Test)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavfilter libavutil libswresample libswscale)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Portable SIMD with run-time dispatch for the CPU device's row loops.
pkg_check_modules(HWY REQUIRED IMPORTED_TARGET libhwy)
pkg_check_modules(AMRNB REQUIRED IMPORTED_TARGET opencore-amrnb)
pkg_check_modules(IMAGEQUANT IMPORTED_TARGET imagequant)
# The X11 startup notification's end for a launch handed to the running instance; without it the message is
# not sent.
pkg_check_modules(XCB IMPORTED_TARGET xcb)
find_library(GIF_LIBRARY gif REQUIRED)

if(QUELLIX_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
