list(APPEND KORVANE_UI_SOURCES
  scaling/ScalingCommands.h scaling/ScalingCommands.cpp
  scaling/viewsync.h scaling/viewsync.cpp)
