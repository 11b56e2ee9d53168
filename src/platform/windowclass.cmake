# On X11 the windows' class is the menu entry's ID, written over Qt's own
# through Qt's xcb connection; through the same connection a launch handed
# to the running frame ends the desktop's startup feedback.
list(APPEND KORVANE_CORE_SOURCES platform/windowclass.h platform/windowclass.cpp
  platform/launchfeedback.h platform/launchfeedback.cpp)
if(UNIX AND NOT APPLE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  list(APPEND KORVANE_CORE_LIBS PkgConfig::XCB)
  set_source_files_properties(platform/windowclass.cpp platform/launchfeedback.cpp
    PROPERTIES COMPILE_DEFINITIONS KORVANE_X11)
endif()
