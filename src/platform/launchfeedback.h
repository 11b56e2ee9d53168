#pragma once

#include <QtGlobal>

class QByteArray;
class QString;
class QWindow;

// A launch the desktop announced on X11 (DESKTOP_STARTUP_ID) whose files
// went to a frame already running: the desktop shows a busy cursor until
// that frame says the launch is done, and its window comes forward with the
// time of the click that made the launch.

// The X server time a startup id ends with ("..._TIME<n>"); 0 when it has none.
quint32 startupIdTime(const QString& startupId);

// The message that ends the launch: remove: ID="<id>", quotes and
// backslashes in the id escaped, as a monitor of launches reads it.
QByteArray startupRemoveMessage(const QString& startupId);

// On X11, asks the window manager to activate `window` with `time` (the
// launch's click). False when not on X11, without a time, or when the window
// manager takes no such request; the caller then activates as Qt does.
bool activateWithLaunchTime(QWindow* window, quint32 time);

// On X11, ends the desktop's feedback for the launch `startupId`, sent from
// `window`. Does nothing elsewhere or for an empty id.
void endLaunchFeedback(QWindow* window, const QString& startupId);
