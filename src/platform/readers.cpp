#include "platform/readers.h"

#include "platform/pcxhandler.h"
#include "platform/tgahandler.h"

#include <QtPlugin>

void registerOwnReaders() {
    // A function-local static: registered on the first call only.
    Q_IMPORT_PLUGIN(KorvaneReadersPlugin)
}

bool ownReaderFormat(QIODevice* device, QByteArray* format) {
    // PCX first: it has a signature, while TGA is known by plausibility only.
    QByteArray found;
    if (PcxHandler::canRead(device))
        found = "pcx";
    else if (TgaHandler::canRead(device))
        found = "tga";
    else
        return false;
    if (format)
        *format = found;
    return true;
}

QImageIOHandler* newOwnReader(QIODevice* device, QByteArray format) {
    if (format.isEmpty() && !ownReaderFormat(device, &format))
        return nullptr;
    QImageIOHandler* handler = nullptr;
    if (format == "pcx")
        handler = new PcxHandler;
    else if (format == "tga")
        handler = new TgaHandler;
    else
        return nullptr;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}

std::unique_ptr<QImageIOHandler> createOwnReader(QIODevice* device) {
    return std::unique_ptr<QImageIOHandler>(newOwnReader(device, {}));
}
