list(APPEND KORVANE_UI_SOURCES
  files/URename.h files/URename.cpp
  files/FrameFiles.cpp)
