#pragma once

#include <QProxyStyle>

// The platform's style, except that the standard icons Qt's own widgets ask
// for while they are built (the menu bar's extension arrow, the folder
// icons) are read when first painted. Reading them at once goes through
// QImageReader, which loads every image-format plugin before the frame can
// paint.
class LazyIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Draws as `base` (owned); the platform's default style when null.
    explicit LazyIconStyle(QStyle* base);
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override;
};

// Gives the application the style above; once, before the first window.
void installProgramStyle();
