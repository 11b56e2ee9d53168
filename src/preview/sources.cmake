list(APPEND KORVANE_UI_SOURCES
  preview/UPreview.h preview/UPreview.cpp
  preview/PreviewImage.h preview/PreviewImage.cpp
  preview/previewpicture.h
  preview/FullScreenPreview.h preview/FullScreenPreview.cpp)
