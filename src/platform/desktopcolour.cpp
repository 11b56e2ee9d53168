/*
 * Asks Windows directly or, elsewhere, has gsettings print the primary colour under the current
 * desktop's schema; a desktop without a schema here, a failed run or unreadable output gives
 * black.
 */
#include "platform/desktopcolour.h"

#include "platform/wallpapersetter.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QColor desktopBackgroundColour() {
#ifdef Q_OS_WIN
    const DWORD c = GetSysColor(COLOR_DESKTOP);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
#else
    using wallpaper::Desktop;
    QString schema;
    switch (wallpaper::currentDesktop()) {
    case Desktop::Gnome:
        schema = QStringLiteral("org.gnome.desktop.background");
        break;
    case Desktop::Cinnamon:
        schema = QStringLiteral("org.cinnamon.desktop.background");
        break;
    case Desktop::Mate:
        schema = QStringLiteral("org.mate.background");
        break;
    default:
        return QColor(Qt::black);
    }
    const wallpaper::ToolResult r =
        wallpaper::runTool(QStringLiteral("gsettings"), {"get", schema, "primary-color"}, 2000);
    // Printed as '#rrggbb'.
    const QColor colour(r.output.trimmed().remove(u'\'').remove(u'"'));
    // A failed run may still have printed something, so both the run and the parsed colour must
    // hold.
    return r.ok() && colour.isValid() ? colour : QColor(Qt::black);
#endif
}
