#include "shell/lazyiconstyle.h"

#include "shell/icons.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

bool isDeferred(QStyle::StandardPixmap icon) {
    switch (icon) {
    case QStyle::SP_ToolBarHorizontalExtensionButton:
    case QStyle::SP_ToolBarVerticalExtensionButton:
    case QStyle::SP_DirOpenIcon:
    case QStyle::SP_DirClosedIcon:
    case QStyle::SP_TitleBarMenuButton:
    case QStyle::SP_TitleBarMinButton:
    case QStyle::SP_TitleBarMaxButton:
    case QStyle::SP_TitleBarCloseButton:
    case QStyle::SP_TitleBarNormalButton:
        return true;
    default:
        return false;
    }
}

} // namespace

LazyIconStyle::LazyIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon LazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const {
    // An option may change the answer and does not live until the first
    // paint; only requests without one wait.
    if (!option && isDeferred(icon)) {
        return deferredIcon([style = QPointer<QStyle>(baseStyle()), icon,
                             widget = QPointer<QWidget>(const_cast<QWidget*>(widget))] {
            beforeIconThemeRead();
            // The style may have been replaced since; the current one draws.
            // A widget that asked and is gone since asks no more.
            QStyle* current = style ? style.data() : QApplication::style();
            return current->standardIcon(icon, nullptr, widget.data());
        });
    }
    // The styles read these from the icon theme too.
    beforeIconThemeRead();
    return QProxyStyle::standardIcon(icon, option, widget);
}

void installProgramStyle() {
    // Over the style Qt picked, which -style or QT_STYLE_OVERRIDE may have
    // chosen; the proxy takes it over, so the application does not delete it.
    QApplication::setStyle(new LazyIconStyle(QApplication::style()));
}
