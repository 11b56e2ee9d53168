// Built with QT_STATICPLUGIN: the readers live inside the program, and
// registerOwnReaders() pulls them in.
#include "platform/pcxhandler.h"
#include "platform/tgahandler.h"

#include <QImageIOPlugin>

class KorvaneReadersPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "korvane_readers.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "tga" || format == "pcx")
            return CanRead;
        if (!format.isEmpty() || !device)
            return {};
        if (PcxHandler::canRead(device) || TgaHandler::canRead(device))
            return CanRead;
        return {};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        QByteArray chosen = format;
        if (chosen.isEmpty()) {
            if (PcxHandler::canRead(device))
                chosen = "pcx";
            else if (TgaHandler::canRead(device))
                chosen = "tga";
        }
        QImageIOHandler* handler = nullptr;
        if (chosen == "pcx")
            handler = new PcxHandler;
        else if (chosen == "tga")
            handler = new TgaHandler;
        else
            return nullptr;
        handler->setDevice(device);
        handler->setFormat(chosen);
        return handler;
    }
};

#include "readersplugin.moc"
