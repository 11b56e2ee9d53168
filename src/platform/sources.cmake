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
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
# giflib has no pkg-config file.
find_library(LIBGIF gif REQUIRED)
find_path(LIBGIF_INCLUDE gif_lib.h REQUIRED)


# The photo formats of phones and cameras, each through its own library.
# Their decoders, and the TIFF, WebP and GIF row decoders, are a module loaded on
# first use (src/CMakeLists.txt).
list(APPEND KORVANE_CORE_SOURCES
  platform/photoformats.h platform/photoformats.cpp
  platform/photosniff.h platform/photomodule.h
  platform/photodecode.h platform/photodecode.cpp)
set(KORVANE_PHOTO_SOURCES
  platform/heifdecode.h platform/heifdecode.cpp
  platform/heifitems.h platform/heifitems.cpp
  platform/jxldecode.h platform/jxldecode.cpp
  platform/rawdecode.h platform/rawdecode.cpp
  platform/tiffdecode.h platform/tiffdecode.cpp
  platform/webpdecode.h platform/webpdecode.cpp
  platform/gifdecode.h platform/gifdecode.cpp)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(LIBJXL REQUIRED IMPORTED_TARGET libjxl)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# Ratings and photo details: exiv2 is a module of its own, korvane-meta.so,
# loaded by the first reader (src/CMakeLists.txt).
list(APPEND KORVANE_CORE_SOURCES
  platform/photofacts.h platform/photometa.h platform/photometa.cpp platform/metamodule.h)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
