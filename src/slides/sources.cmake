list(APPEND KORVANE_CORE_SOURCES
  slides/listfile.h slides/listfile.cpp
  slides/picturecache.h slides/picturecache.cpp)
list(APPEND KORVANE_UI_SOURCES
  slides/UMDISlide.h slides/UMDISlide.cpp
  slides/PictureView.h slides/PictureView.cpp
  slides/statusline.h slides/statusline.cpp
  slides/slidewindows.h slides/slidecontext.h slides/SlideShow.h slides/SlideShow.cpp)
