list(APPEND KORVANE_CORE_SOURCES
  platform/desktopcolour.h platform/desktopcolour.cpp
  platform/wallpapersetter.h platform/wallpapersetter.cpp)
if(WIN32)
  list(APPEND KORVANE_CORE_LIBS user32 advapi32)
endif()

# Fontconfig set up on another core while the program starts.
list(APPEND KORVANE_CORE_SOURCES platform/fontwarmup.h platform/fontwarmup.cpp)
if(UNIX AND NOT APPLE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  list(APPEND KORVANE_CORE_LIBS PkgConfig::FONTCONFIG)
endif()
