#pragma once

#include <QIcon>

// The desktop icon theme's icon of that freedesktop name, or the program's
// own drawing of it when the theme has none.
QIcon themedIcon(const QString& name);

// The program's own icon, for every window's corner.
QIcon programIcon();
