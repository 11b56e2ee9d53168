list(APPEND KORVANE_CORE_SOURCES
  common/errors.h
  common/pathparts.h common/pathparts.cpp
  common/rounding.h
  common/byteorder.h
  common/randomsource.h common/randomsource.cpp
  common/launchclock.h common/launchclock.cpp
  common/workers.h common/workers.cpp)
list(APPEND KORVANE_UI_SOURCES
  common/errorguard.h common/errorguard.cpp)
