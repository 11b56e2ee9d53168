#pragma once

#include <QString>
#include <QStringList>

// Points the running desktop at a picture file as its wallpaper, and checks
// by reading the setting back that it took. Failures throw a KorvaneError
// whose message says what was tried; the desktop then keeps its wallpaper.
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

void setDesktopWallpaper(const QString& file, Placement placement);

// A program run with an argument list, never through a shell, killed when
// it runs past the time limit.
struct ToolResult {
    QString command;  // for messages: the program and its arguments
    bool ran = false; // started and finished in time
    int exitCode = -1;
    QString output;
    QString error; // standard error, or why it did not run
    bool ok() const { return ran && exitCode == 0; }
};
ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

} // namespace wallpaper
