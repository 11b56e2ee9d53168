# What a key gives without Shift: libxkbcommon reads the keymap, on X11 the
# server's own over Qt's connection.
list(APPEND KORVANE_CORE_SOURCES platform/keymap.h platform/keymap.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
list(APPEND KORVANE_CORE_LIBS PkgConfig::XKBCOMMON)
if(UNIX AND NOT APPLE)
  pkg_check_modules(XKBCOMMON_X11 REQUIRED IMPORTED_TARGET xkbcommon-x11)
  list(APPEND KORVANE_CORE_LIBS PkgConfig::XKBCOMMON_X11)
  set_source_files_properties(platform/keymap.cpp PROPERTIES
    COMPILE_DEFINITIONS KORVANE_X11_KEYMAP)
endif()
# On Wayland the compositor's keymap, over a connection of our own.
if(UNIX AND NOT APPLE)
  pkg_check_modules(WAYLAND_CLIENT REQUIRED wayland-client)
  # Its headers only: the library is opened on Wayland, where Qt has it.
  list(APPEND KORVANE_CORE_LIBS ${CMAKE_DL_LIBS})
  set_property(SOURCE platform/keymap.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS KORVANE_WAYLAND_KEYMAP)
  set_property(SOURCE platform/keymap.cpp APPEND PROPERTY
    INCLUDE_DIRECTORIES ${WAYLAND_CLIENT_INCLUDE_DIRS})
endif()
