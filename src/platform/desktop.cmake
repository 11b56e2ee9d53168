list(APPEND KORVANE_CORE_SOURCES
  platform/desktopcolour.h platform/desktopcolour.cpp
  platform/wallpapersetter.h platform/wallpapersetter.cpp)
if(WIN32)
  list(APPEND KORVANE_CORE_LIBS user32 advapi32)
endif()
