#include "overview/thumbsource.h"

#include "platform/decoder.h"

// Until the shared thumbnail cache is in: a reduced decode, scaled down.
QImage thumbnailFor(const QString& path, int sizePx, QString* why) {
    const QImage picture = NViewLibLoad(path, 0, nullptr, QSize(sizePx, sizePx));
    if (picture.isNull()) {
        if (why)
            *why = QStringLiteral("The picture could not be read.");
        return {};
    }
    if (picture.width() <= sizePx && picture.height() <= sizePx)
        return picture;
    return picture.scaled(sizePx, sizePx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
