#pragma once

#include <QImageIOHandler>

// ZSoft PCX: 1, 2 and 4 bit planar pictures with the header palette, 8-bit
// pictures with the palette at the end, and 24-bit pictures in three planes.
class PcxHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

    // Looks at the header only; the device position is left as it was.
    static bool canRead(QIODevice* device);
};
