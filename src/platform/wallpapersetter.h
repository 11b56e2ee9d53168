#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Points the running desktop at a picture file as its wallpaper, and checks
// by reading the setting back that it took. Failures throw a KorvaneError
// whose message says what was tried; the desktop then keeps its wallpaper.
// Tools run synchronously: call this off the user-interface thread.
namespace wallpaper {

// How the desktop places the picture.
enum class Placement {
    Centred, // natural size, centred
    Zoomed,  // scaled, aspect kept, until it covers the screen
    Tiled,   // natural size, repeated
    Scaled,  // scaled, aspect kept, until it fits the screen
};

// The desktops we know how to reach, from XDG_CURRENT_DESKTOP.
enum class Desktop { Unknown, Gnome, Cinnamon, Mate, Xfce, Kde, Windows };
// The first name in a colon-separated XDG_CURRENT_DESKTOP value we know.
Desktop desktopFromXdg(const QString& xdgCurrentDesktop);
Desktop currentDesktop();

// When a run of tools has to end: every tool started under one limit shares
// its deadline, and a raised stop flag ends the running tool at once.
struct Limit {
    QDeadlineTimer deadline;
    int totalMs = 0; // the whole allowance, for messages
    const std::atomic_bool* stop = nullptr;
};

// Puts back the values the desktop had before a change; false when the
// desktop gives no way to (KDE Plasma, Windows).
using Undo = std::function<bool(const Limit&)>;

// Tools for the change run under `work`; putting old values back after a
// failure runs under `cleanup`, which a stop flag should not cut short.
Undo setDesktopWallpaper(const QString& file, Placement placement, const Limit& work,
                         const Limit& cleanup);

// A program run with an argument list, never through a shell, killed when
// it runs past the limit.
struct ToolResult {
    QString command;  // for messages: the program and its arguments
    bool ran = false; // started and finished in time
    int exitCode = -1;
    QString output;
    QString error; // standard error, or why it did not run
    bool ok() const { return ran && exitCode == 0; }
};
ToolResult runTool(const QString& program, const QStringList& arguments, const Limit& limit);
ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs);

} // namespace wallpaper
