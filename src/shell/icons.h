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
