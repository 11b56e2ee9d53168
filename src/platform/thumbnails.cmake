# Thumbnails in the desktop's shared cache; the fail records are kept per
# version of the program.
list(APPEND KORVANE_CORE_SOURCES platform/thumbnails.h platform/thumbnails.cpp)
set_property(SOURCE platform/thumbnails.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS KORVANE_VERSION="${PROJECT_VERSION}")
