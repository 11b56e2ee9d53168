#pragma once

#include <thread>

// What the first paint needs and Qt keeps process-wide once read: the icon
// theme's index for the tool bar (as costly as building the frame; skipped
// until settleIconTheme() when the theme is remembered to have none of its
// icons), our drawings at the sizes the first paint draws them, and the
// journal's database driver. Started once the application exists, it runs
// on the other core while the frame is built.
// Qt's icon loader is not thread-safe: every reader of the icon theme on
// the main thread calls finishFrameWarmUp() first.
void startFrameWarmUp();
void finishFrameWarmUp();

// Qt's accessibility bridge connects to the session bus on the main thread
// the first time a widget changes, and waits for it: a few milliseconds on a
// desktop, fifteen where libdbus asks dbus-launch for the display's bus (the
// launcher asks ahead where it can). Connected on another thread once the
// application exists, the bus is ready by then and the bridge takes the same
// connection. Only where the platform has such a bridge (X11, Wayland).
// Goes before the application does.
class SessionBusWarmUp {
public:
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp&) = delete;
    SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

private:
    std::thread m_thread;
};
