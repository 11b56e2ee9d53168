list(APPEND KORVANE_CORE_SOURCES
  platform/desktopcolour.h platform/desktopcolour.cpp)
