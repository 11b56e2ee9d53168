#include "shell/icons.h"

// Our drawings are SVG compiled into the program and drawn by Qt's SVG icon
// engine when first painted; making them reads no file and loads no
// image-format plugin.
QIcon themedIcon(const QString& name) {
    return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/actions/%1.svg").arg(name)));
}

// Always our own drawing: the theme would hand out the installed PNG sizes,
// and reading a PNG through QImageReader loads every image-format plugin.
QIcon programIcon() {
    return QIcon(QStringLiteral(":/icons/com.quorvell.Korvane.svg"));
}
