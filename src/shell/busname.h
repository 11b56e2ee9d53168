#pragma once

// Where a running frame takes files over the session bus: shared by the
// frame, its own hand-over and the launcher, which links nothing of Qt.
namespace busname {
inline constexpr const char* kService = "com.quorvell.Korvane";
inline constexpr const char* kPath = "/com/quorvell/Korvane";
inline constexpr const char* kInterface = "org.freedesktop.Application";
// Long enough for a frame busy with a large picture's first rows, short
// enough that a hung frame does not make a launch feel stuck.
inline constexpr int kAnswerMs = 1500;
// Where the launcher leaves the display bus lookup it started for the frame:
// "FD PID", the read end of dbus-launch's output and the process to reap.
inline constexpr const char* kDisplayBusLookup = "KORVANE_DISPLAY_BUS_LOOKUP";
} // namespace busname
