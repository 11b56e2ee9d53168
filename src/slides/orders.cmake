# The orders of a sorted list, and the capture times that one of them reads.
list(APPEND KORVANE_CORE_SOURCES
  slides/pictureorder.h slides/pictureorder.cpp
  slides/capturetimes.h slides/capturetimes.cpp)
