list(APPEND KORVANE_CORE_SOURCES
  platform/decoder.h platform/decoder.cpp
  platform/settingsstore.h platform/settingsstore.cpp)
