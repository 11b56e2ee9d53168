#include "preview/wallpaperexport.h"

#include "common/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <new>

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

namespace {

// A name beside `file` that nothing uses, kept by an empty file of that name
// until the caller writes or renames onto it.
QString freeNameBeside(const QString& file) {
    const QFileInfo info(file);
    QTemporaryFile held(info.absolutePath() + u'/' + info.completeBaseName() + "-XXXXXX." +
                        info.suffix());
    held.setAutoRemove(false);
    if (!held.open())
        throw InputOutputError(
            QStringLiteral("A file beside %1 could not be made: %2").arg(file, held.errorString()));
    return held.fileName();
}

} // namespace

void exportWallpaper(const QImage& picture, Placement placement, const QString& file,
                     const Limit& work, const Limit& cleanup) {
    if (currentDesktop() == Desktop::Unknown) {
        // Nothing is run; the message names the file the picture is in.
        writeBitmap(picture, file);
        setDesktopWallpaper(file, placement, work, cleanup);
        return;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw InputOutputError(QStringLiteral("The folder %1 could not be made.").arg(folder));
    // `file` may be what the desktop shows now: it stays as it is until the
    // desktop has taken the new picture from elsewhere.
    const QString fresh = freeNameBeside(file);
    Undo backToBefore;
    try {
        writeBitmap(picture, fresh);
        backToBefore = setDesktopWallpaper(fresh, placement, work, cleanup);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    // The old content waits under another name until the desktop has taken
    // `file` again, so a failure can still give it back.
    const bool hadOld = QFileInfo::exists(file);
    QString kept;
    try {
        if (hadOld) {
            kept = freeNameBeside(file);
            QFile::remove(kept);
            if (!QFile::rename(file, kept)) {
                kept.clear();
                throw InputOutputError(QStringLiteral("%1 could not be replaced.").arg(file));
            }
        }
        if (!QFile::copy(fresh, file))
            throw InputOutputError(QStringLiteral("%1 could not be written.").arg(file));
        setDesktopWallpaper(file, placement, work, cleanup);
    } catch (...) {
        if (!hadOld || !kept.isEmpty()) {
            QFile::remove(file);
            if (!kept.isEmpty())
                QFile::rename(kept, file);
        }
        // Where the desktop cannot go back, it still shows the fresh file.
        if (backToBefore(cleanup))
            QFile::remove(fresh);
        throw;
    }
    QFile::remove(fresh);
    if (!kept.isEmpty())
        QFile::remove(kept);
}

Exporter::Exporter(QObject* parent) : QObject(parent) {}

Exporter::~Exporter() {
    if (!m_thread)
        return;
    m_stop = true;
    m_thread->wait();
    delete m_thread;
}

bool Exporter::start(const QImage& picture, preview::Layout layout, QSize screen) {
    if (m_thread)
        return false;
    // Read here, on the thread that owns the application's names.
    const QString file = wallpaperFile();
    const Placement placement = placementFor(layout, picture.size(), screen);
    m_stop = false;
    const int total = m_timeLimitMs;
    m_thread = QThread::create([this, picture, placement, file, total] {
        const Limit work{QDeadlineTimer(total), total, &m_stop};
        // Not stopped by the flag: what was written goes back even when the
        // frame closes meanwhile.
        const Limit cleanup{QDeadlineTimer(2 * qint64(total)), total, nullptr};
        QString error;
        try {
            exportWallpaper(picture, placement, file, work, cleanup);
        } catch (const KorvaneError& e) {
            error = e.message();
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("Out of memory.");
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // Dropped when this object is gone by then.
        QMetaObject::invokeMethod(
            this, [this, error] { done(error); }, Qt::QueuedConnection);
    });
    m_thread->start();
    return true;
}

void Exporter::done(const QString& error) {
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    Q_EMIT finished(error);
}

} // namespace wallpaper
