list(APPEND KORVANE_CORE_SOURCES
  preview/previewlayout.h preview/previewlayout.cpp
  preview/pictureinfo.h preview/pictureinfo.cpp
  preview/wallpaperexport.h preview/wallpaperexport.cpp)
