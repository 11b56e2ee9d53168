# What makes the program a desktop program: its command line, dropped files,
# theme icons with our own drawings behind them.
list(APPEND KORVANE_CORE_SOURCES shell/openrequest.h shell/openrequest.cpp)
set_source_files_properties(shell/openrequest.cpp PROPERTIES
  COMPILE_DEFINITIONS KORVANE_VERSION="${PROJECT_VERSION}")
list(APPEND KORVANE_UI_SOURCES shell/icons.h shell/icons.cpp)
