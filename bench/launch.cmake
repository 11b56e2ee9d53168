# The launch benchmark starts the real program and a bare Qt program as
# processes; both report their first paint through the launch clock.
add_executable(bare_qt_window ${CMAKE_CURRENT_SOURCE_DIR}/bare_qt_window.cpp
  ${PROJECT_SOURCE_DIR}/src/common/launchclock.cpp)
target_include_directories(bare_qt_window PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(bare_qt_window PRIVATE Qt6::Widgets)

add_executable(bench_launch ${CMAKE_CURRENT_SOURCE_DIR}/bench_launch.cpp)
target_link_libraries(bench_launch PRIVATE Qt6::Gui Qt6::DBus)
target_compile_definitions(bench_launch PRIVATE
  KORVANE_BINARY="$<TARGET_FILE:korvane>"
  BARE_QT_BINARY="$<TARGET_FILE:bare_qt_window>")
add_dependencies(bench_launch korvane bare_qt_window)
