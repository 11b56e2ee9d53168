list(APPEND KORVANE_CORE_SOURCES
  slides/listfile.h slides/listfile.cpp
  slides/ratingfilter.h slides/ratingfilter.cpp
  slides/photoreads.h slides/photoreads.cpp
  slides/shownentries.h slides/shownentries.cpp
  slides/picturecache.h slides/picturecache.cpp)
list(APPEND KORVANE_UI_SOURCES
  slides/UMDISlide.h slides/UMDISlide.cpp
  slides/PictureView.h slides/PictureView.cpp
  slides/statusline.h slides/statusline.cpp
  slides/slidewindows.h slides/slidecontext.h slides/SlideShow.h slides/SlideShow.cpp)
