#include "platform/decoder.h"

#include <QImageReader>

QImage NViewLibLoad(const QString& path, int /*flags*/) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}
