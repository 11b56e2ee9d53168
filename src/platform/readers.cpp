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

std::unique_ptr<QImageIOHandler> createOwnReader(QIODevice* device) {
    QByteArray format;
    if (!ownReaderFormat(device, &format))
        return nullptr;
    std::unique_ptr<QImageIOHandler> handler;
    if (format == "pcx")
        handler = std::make_unique<PcxHandler>();
    else
        handler = std::make_unique<TgaHandler>();
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
