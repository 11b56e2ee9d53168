#pragma once

// Writers for picture formats Qt cannot write, in every variant our readers
// take. Shared by the reader tests and the fuzzing seeds.
#include <QByteArray>
#include <QImage>
#include <QList>

void put16(QByteArray& out, int v);
QList<QRgb> distinctColours(const QImage& img);

struct TgaCase {
    int imageType = 2;
    int depth = 24;
    int alphaBits = 0;
    int mapEntryBits = 0; // colour-mapped only
    int mapFirst = 0;
    bool topDown = false;
    bool rightToLeft = false;
    QByteArray id;
    bool footer = false;
    bool spareMap = false;   // a colour map the true-colour pixels do not use
    bool acrossRows = false; // packets run on over row ends

    TgaCase set(auto TgaCase::*field, auto value) const {
        TgaCase c = *this;
        c.*field = value;
        return c;
    }
};

QByteArray writeTga(const QImage& img, const TgaCase& c);

enum class PcxPalette { Header, EmptyHeader, Tail, NoTail };

struct PcxCase {
    int bits = 8;
    int planes = 1;
    int version = 5;
    int encoding = 1;
    PcxPalette palette = PcxPalette::Tail;
    QList<QRgb> colours; // the few colours of a header-palette picture
    int xmin = 0;
    int ymin = 0;
    int padding = 0;          // bytes per line beyond the even minimum
    bool acrossLines = false; // runs carry on over plane and line ends

    PcxCase set(auto PcxCase::*field, auto value) const {
        PcxCase c = *this;
        c.*field = value;
        return c;
    }
};

QByteArray writePcx(const QImage& img, const PcxCase& c);

// A progressive JPEG of the picture, by Qt's writer.
QByteArray progressiveJpeg(const QImage& img);
// The same file with its scan number `scan` (from 0) repeated `times` more
// times right after it, as a hostile file with thousands of scans is built.
// A first scan (not a refinement) reads the same on every repeat.
QByteArray withRepeatedScan(const QByteArray& jpeg, int scan, int times);
// The same file claiming another size in its frame header, its scans as they
// were: the decoder must decide before it reaches the missing data.
QByteArray withClaimedSize(const QByteArray& jpeg, int width, int height);
