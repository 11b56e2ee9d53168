#pragma once

#include "platform/wallpapersetter.h"
#include "preview/previewlayout.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>

class QThread;

// Writing the previewed picture out as the desktop wallpaper.
namespace wallpaper {

// "@WS!BACK.BMP": next to the program on Windows; elsewhere in the per-user
// data folder, since a program's folder is not the user's to write.
QString wallpaperFile();

// Writes the picture as a BMP at its natural size. The file is replaced
// whole or not at all: a failed write leaves the previous one as it was.
// Throws InputOutputError saying why it failed.
void writeBitmap(const QImage& picture, const QString& path);

// The desktop's placement for a preview layout. A fitted picture that fits
// the screen already stays at its natural size.
Placement placementFor(preview::Layout layout, QSize picture, QSize screen);

// Makes the picture the desktop's wallpaper, ending with the desktop on
// `file`. A desktop loads a picture again only when its setting changes, so
// it is first pointed at a fresh file beside `file`, and then at `file` once
// that holds the same picture. When anything fails, the desktop shows what
// it showed before, from the file as it was. Runs tools synchronously.
void exportWallpaper(const QImage& picture, Placement placement, const QString& file,
                     const Limit& work, const Limit& cleanup);

// Runs exports one at a time on a thread of their own, so a slow or hung
// desktop tool holds up nothing but the export.
class Exporter : public QObject {
    Q_OBJECT
public:
    explicit Exporter(QObject* parent = nullptr);
    // Stops the running export's tool, lets it put back what it changed,
    // and waits for it; its finished() is not sent.
    ~Exporter() override;

    // The time every tool run of one export shares; putting the old values
    // back after a failure may take as long again.
    int timeLimit() const { return m_timeLimitMs; }
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }

    bool running() const { return m_thread != nullptr; }
    // Starts exporting the picture to wallpaperFile(); false when an export
    // is running already.
    bool start(const QImage& picture, preview::Layout layout, QSize screen);

Q_SIGNALS:
    // Sent on this object's thread; an empty error means the desktop took it.
    void finished(const QString& error);

private:
    void done(const QString& error);

    int m_timeLimitMs = 30000;
    QThread* m_thread = nullptr;
    std::atomic_bool m_stop = false;
};

} // namespace wallpaper
