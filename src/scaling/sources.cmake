list(APPEND KORVANE_UI_SOURCES
  scaling/FrameScaling.cpp)
