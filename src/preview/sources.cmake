list(APPEND KORVANE_UI_SOURCES
  preview/UPreview.h preview/UPreview.cpp
  preview/FramePreview.cpp)
