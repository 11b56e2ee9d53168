#include "preview/pictureinfo.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

QString pictureInfoText(const QString& path, const QImage& picture) {
    const QLocale locale;
    const QFileInfo info(path);
    QStringList lines;
    lines << QStringLiteral("File: %1").arg(path);
    if (info.exists()) {
        lines << QStringLiteral("File size: %1 (%2 bytes)")
                     .arg(locale.formattedDataSize(info.size()), locale.toString(info.size()));
        lines << QStringLiteral("Date: %1")
                     .arg(locale.toString(info.lastModified(), QLocale::ShortFormat));
    } else {
        lines << QStringLiteral("The file is no longer there.");
    }
    lines << QStringLiteral("Picture: %1 x %2 pixels").arg(picture.width()).arg(picture.height());
    // From the content, as the decoder reads it, not from the name.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toUpper();
    lines << QStringLiteral("Format: %1")
                 .arg(format.isEmpty() ? QStringLiteral("unknown") : QString::fromLatin1(format));
    return lines.join(u'\n');
}
