#pragma once

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageIOHandler>

// Qt's image plugins want an application object; one for the whole run.
inline void startFuzzApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

// Runs one of our readers over the bytes, as QImageReader would.
template <typename Handler> void readWith(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    Handler handler;
    handler.setDevice(&buffer);
    (void)handler.option(QImageIOHandler::Size);
    buffer.seek(0);
    if (!handler.canRead())
        return;
    QImage image;
    if (handler.read(&image) && !image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
}
