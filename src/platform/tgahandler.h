#pragma once

#include <QImageIOHandler>

// Truevision TGA: colour-mapped, true-colour and greyscale pictures, plain or
// run-length packed, with or without the trailing footer.
class TgaHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

    // Looks at the header only; the device position is left as it was.
    static bool canRead(QIODevice* device);
};
