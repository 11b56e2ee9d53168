#include "preview/wallpaperexport.h"

#include "common/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>

namespace wallpaper {

QString wallpaperFile() {
#ifdef Q_OS_WIN
    const QString folder = QCoreApplication::applicationDirPath();
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
    return QDir(folder).filePath(QStringLiteral("@WS!BACK.BMP"));
}

void writeBitmap(const QImage& picture, const QString& path) {
    if (picture.isNull())
        throw InputOutputError(QStringLiteral("There is no picture to write to %1.").arg(path));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw InputOutputError(QStringLiteral("The folder %1 could not be made.").arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw InputOutputError(
            QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
    // 24 bits a pixel, as the screen shows it; no alpha for a wallpaper.
    QImageWriter writer(&file, "BMP");
    const QImage opaque =
        picture.hasAlphaChannel() ? picture.convertToFormat(QImage::Format_RGB32) : picture;
    if (!writer.write(opaque)) {
        const QString why = writer.errorString();
        file.cancelWriting();
        throw InputOutputError(QStringLiteral("%1 could not be written: %2").arg(path, why));
    }
    // A full disk or a size limit shows here; the old file stays whole.
    if (!file.commit())
        throw InputOutputError(
            QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
}

Placement placementFor(preview::Layout layout, QSize picture, QSize screen) {
    switch (layout) {
    case preview::Layout::Stretched:
        return Placement::Zoomed;
    case preview::Layout::Tiled:
        return Placement::Tiled;
    case preview::Layout::Fit:
        return preview::fitsUnscaled(screen, picture) ? Placement::Centred : Placement::Scaled;
    case preview::Layout::Centred:
        break;
    }
    return Placement::Centred;
}

void exportWallpaper(const QImage& picture, preview::Layout layout, QSize screen) {
    const QString file = wallpaperFile();
    writeBitmap(picture, file);
    setDesktopWallpaper(file, placementFor(layout, picture.size(), screen));
}

} // namespace wallpaper
