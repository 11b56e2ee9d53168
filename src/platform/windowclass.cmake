# On X11 the windows' class is the menu entry's ID, written over Qt's own
# through Qt's xcb connection.
list(APPEND KORVANE_CORE_SOURCES platform/windowclass.h platform/windowclass.cpp)
if(UNIX AND NOT APPLE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  list(APPEND KORVANE_CORE_LIBS PkgConfig::XCB)
  set_source_files_properties(platform/windowclass.cpp PROPERTIES
    COMPILE_DEFINITIONS KORVANE_X11_WINDOW_CLASS)
endif()
