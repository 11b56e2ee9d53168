list(APPEND KORVANE_CORE_SOURCES
  platform/chunkreader.h
  platform/tgahandler.h platform/tgahandler.cpp
  platform/pcxhandler.h platform/pcxhandler.cpp
  platform/readers.h platform/readers.cpp
  platform/readersplugin.cpp)
set_source_files_properties(platform/readersplugin.cpp PROPERTIES
  COMPILE_DEFINITIONS QT_STATICPLUGIN)
