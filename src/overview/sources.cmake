list(APPEND KORVANE_CORE_SOURCES
  overview/thumbnailmodel.h overview/thumbnailmodel.cpp)
list(APPEND KORVANE_UI_SOURCES
  overview/OverviewWindow.h overview/OverviewWindow.cpp
  overview/Overviews.h overview/Overviews.cpp)
