list(APPEND KORVANE_CORE_SOURCES
  platform/regularfile.h platform/regularfile.cpp
  platform/picturesink.h
  platform/decoder.h platform/decoder.cpp
  platform/jpegdecode.h platform/jpegdecode.cpp
  platform/pngdecode.h platform/pngdecode.cpp
  platform/picturebuffer.h platform/picturebuffer.cpp
  platform/settingsstore.h platform/settingsstore.cpp)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
list(APPEND KORVANE_CORE_LIBS PkgConfig::LIBJPEG)
pkg_check_modules(LIBSPNG REQUIRED IMPORTED_TARGET spng)
list(APPEND KORVANE_CORE_LIBS PkgConfig::LIBSPNG)

