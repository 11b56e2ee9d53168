list(APPEND KORVANE_CORE_SOURCES
  scaling/scalemath.h
  scaling/scalemath.cpp)
