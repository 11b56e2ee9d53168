#pragma once

#include <QIcon>
#include <QStringList>
#include <functional>

// The desktop icon theme's icon of that freedesktop name, or the program's
// own drawing of it when the theme has none. The theme is read when the
// icon is first painted or measured.
QIcon themedIcon(const QString& name);

// The program's own icon, for every window's corner.
QIcon programIcon();

// Renders, on any thread, the program's icon at the window icon's sizes and
// our own drawings of these tool bar icons at actionSize device pixels;
// the icons above then draw those sizes without parsing their files.
void prerenderOwnIcons(const QStringList& actionNames, int actionSize);

// An icon whose source is asked on the first call that needs its pixels or
// sizes; until then it counts as not null.
QIcon deferredIcon(std::function<QIcon()> source);

// The tool bar's theme icons, read ahead while the frame is built.
QStringList toolBarIconNames();

// Whether, at the last start, this theme (with these search paths) had none
// of the icons themedIcon() was asked for.
bool iconThemeRememberedEmpty();
// Until settleIconTheme(), themed icons draw our own without reading the
// theme.
void skipIconThemeUntilSettled(bool skip);
// After the first paint: asks the theme for every name themedIcon() was
// given, redraws the windows if the start skipped a theme that has any of
// them, and remembers for the next start what it has.
void settleIconTheme();

// Every read of the icon theme on the main thread calls this first: Qt's
// icon loader is not thread-safe, and the start may be reading the theme on
// another thread. The start sets what waits for it.
void beforeIconThemeRead();
void setIconThemeReadGuard(void (*guard)());
