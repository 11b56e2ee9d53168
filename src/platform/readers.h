#pragma once

#include <QByteArray>

class QIODevice;

// Makes the program's own TGA and PCX readers known to QImageReader. Safe to
// call any number of times.
void registerOwnReaders();

// Sets format to "tga" or "pcx" when one of the program's own readers takes
// the content. Only peeks at the device. Worth asking before Qt's readers:
// the ICO reader claims some TGA files that have no image ID.
bool ownReaderFormat(QIODevice* device, QByteArray* format);
