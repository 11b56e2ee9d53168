#include "platform/desktopcolour.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QColor desktopBackgroundColour() {
#ifdef Q_OS_WIN
    const DWORD c = GetSysColor(COLOR_DESKTOP);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
#else
    return QColor(Qt::black);
#endif
}
