list(APPEND KORVANE_CORE_SOURCES
  platform/fileops.h platform/fileops.cpp)
