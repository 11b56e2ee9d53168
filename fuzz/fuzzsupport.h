#pragma once

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageIOHandler>

#include "platform/picturesink.h"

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

// Reads every row a decoder calls final as soon as it does, so rows
// published beyond what was written are seen by the sanitizers.
class TouchingSink : public PictureSink {
public:
    void begin(const QImage& buffer) override { m_buffer = buffer; }
    void rowsDone(int rows) override {
        if (rows > 0 && rows <= m_buffer.height())
            (void)m_buffer.pixel(m_buffer.width() - 1, rows - 1);
        else
            __builtin_trap();
    }
    bool abandoned() const override { return false; }

private:
    QImage m_buffer;
};

// Runs a decoder that reads a device over the bytes, with a sink.
template <typename Decode> void decodeWith(Decode decode, const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TouchingSink sink;
    bool handled = false;
    const QImage image = decode(&buffer, &handled, &sink);
    if (!image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
}
