#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <memory>

class QIODevice;

// Makes the program's own TGA and PCX readers known to QImageReader. Safe to
// call any number of times.
void registerOwnReaders();

// Sets format to "tga" or "pcx" when one of the program's own readers takes
// the content. Only peeks at the device. Worth asking before Qt's readers:
// the ICO reader claims some TGA files that have no image ID.
bool ownReaderFormat(QIODevice* device, QByteArray* format);

// The program's own reader for a format named "tga" or "pcx", or, with no
// name, for the content; null when neither applies. The caller owns it.
QImageIOHandler* newOwnReader(QIODevice* device, QByteArray format);

// The program's own reader for the content, or null when neither takes it.
// Qt's TGA reader is registered under the name "tga" too and wins when
// QImageReader picks a reader by name, so read TGA files through this.
std::unique_ptr<QImageIOHandler> createOwnReader(QIODevice* device);
