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

// An icon whose source is asked on the first call that needs its pixels or
// sizes; until then it counts as not null.
QIcon deferredIcon(std::function<QIcon()> source);

// The tool bar's theme icons, which the theme index decides.
QStringList toolBarIconNames();

// The names of the tool bar's icons the icon theme had at the last start
// remembered as none, for this theme and its search paths.
bool iconThemeRememberedEmpty();
// Until settleIconTheme(), themed icons draw our own without reading the
// theme.
void skipIconThemeUntilSettled(bool skip);
// After the first paint: reads the theme where the start skipped it,
// redraws the windows if it has any of the icons, and remembers for the
// next start what it has.
void settleIconTheme();

// Every read of the icon theme on the main thread calls this first: Qt's
// icon loader is not thread-safe, and the start may be reading the theme on
// another thread. The start sets what waits for it.
void beforeIconThemeRead();
void setIconThemeReadGuard(void (*guard)());
