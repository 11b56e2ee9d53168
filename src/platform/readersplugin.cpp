// Built with QT_STATICPLUGIN: the readers live inside the program, and
// registerOwnReaders() pulls them in.
#include "platform/readers.h"

#include <QImageIOPlugin>

// Serves both ways Qt looks for a reader, by format name and by content; detection and
// construction lie in ownReaderFormat() and newOwnReader().
class KorvaneReadersPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "korvane_readers.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "tga" || format == "pcx")
            return CanRead;
        // With no name the content decides; ownReaderFormat() only peeks, so create() can examine
        // the same bytes again.
        if (format.isEmpty() && device && ownReaderFormat(device, nullptr))
            return CanRead;
        return {};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        return newOwnReader(device, format);
    }
};

#include "readersplugin.moc"
