// Writes the seed pictures each fuzzer starts from: small files of every
// kind our readers take, and the common formats for the whole decoder.
//   fuzz_seeds OUTDIR   (makes OUTDIR/fuzz_tga, fuzz_pcx, fuzz_tiff, fuzz_webp, fuzz_gif,
//   fuzz_decoder and one folder for each photo decoder)
#include "photo-seeds.h"
#include "support/gifwriter.h"
#include "support/pictureencoders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

namespace {

// The factors fit 9 by 6 pixels: red is 0, 120 or 240, green reaches 250 at y = 5, and alpha falls
// from 255 to 95 at x = 8. A seventh row would give green 300, which qRgba cuts down to 44.
QImage small() {
    QImage image(9, 6, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((x / 3) * 120, y * 50, x < 4 ? 30 : 200, 255 - x * 20));
    return image;
}

// Count must be 1 to 4, since it is both the divisor and the bound of the index into four colours.
// Colours run in pairs across and move on by one each row: with count 4, x = 5 and y = 3 give (2 +
// 3) % 4 = 1, white. With count 2 only black and white are left.
QImage fewColours(int count) {
    static const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 30),
                                   qRgb(30, 200, 30)};
    QImage image(9, 6, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[(x / 2 + y) % count]);
    return image;
}

// mkpath succeeds for a folder that is already there, so every file can ask for it. An existing
// file is overwritten, and a write that takes fewer bytes than given counts as a failure.
bool put(const QString& dir, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A quality of -1 leaves the choice to the format's writer, and a negative compression is not
// passed on at all.
QByteArray encoded(const QImage& image, const char* format, int quality = -1,
                   int compression = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    writer.write(image);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin while it is
    // constructed. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is constructed, because Qt takes the options it knows, such as
    // -platform, out of argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The decoder folder gets a copy of every seed, whatever its format; the other folders hold
    // one format each.
    const QString tga = out + "/fuzz_tga", pcx = out + "/fuzz_pcx", all = out + "/fuzz_decoder";
    const QImage picture = small();

    // Each entry names only the fields that differ from a default TgaCase. In the TGA format,
    // image types 1, 2 and 3 are colour-mapped, true-colour and grey, and 9, 10 and 11 are the
    // same three run-length encoded.
    const QList<std::pair<const char*, TgaCase>> tgaCases = {
        {"true24", {}},
        {"true32-alpha-footer", TgaCase()
                                    .set(&TgaCase::depth, 32)
                                    .set(&TgaCase::alphaBits, 8)
                                    .set(&TgaCase::footer, true)},
        {"true16", TgaCase().set(&TgaCase::depth, 16).set(&TgaCase::alphaBits, 1)},
        {"rle24-top", TgaCase().set(&TgaCase::imageType, 10).set(&TgaCase::topDown, true)},
        {"rle24-across", TgaCase().set(&TgaCase::imageType, 10).set(&TgaCase::acrossRows, true)},
        {"mapped", TgaCase()
                       .set(&TgaCase::imageType, 1)
                       .set(&TgaCase::depth, 8)
                       .set(&TgaCase::mapEntryBits, 24)},
        {"rle-mapped", TgaCase()
                           .set(&TgaCase::imageType, 9)
                           .set(&TgaCase::depth, 8)
                           .set(&TgaCase::mapEntryBits, 16)},
        {"grey", TgaCase().set(&TgaCase::imageType, 3).set(&TgaCase::depth, 8)},
        {"rle-grey-id", TgaCase()
                            .set(&TgaCase::imageType, 11)
                            .set(&TgaCase::depth, 8)
                            .set(&TgaCase::id, QByteArray("seed"))},
    };
    // Results are gathered with &= and not &&, so put still runs after an earlier failure: one bad
    // seed does not keep the later ones from being written, and the exit status tells of it at the
    // end.
    bool ok = true;
    for (const auto& [name, c] : tgaCases) {
        // True for types 1 and 9, the colour-mapped ones, which get a picture of four colours.
        // Types 3, 10 and 11 leave 3, 2 and 3, and take the full picture.
        const QImage source = c.imageType % 8 == 1 ? fewColours(4) : picture;
        const QByteArray bytes = writeTga(source, c);
        ok &= put(tga, QString::fromLatin1(name) + ".tga", bytes);
        ok &= put(all, QString::fromLatin1(name) + ".tga", bytes);
    }

    // The picture has to fit the colours a layout can hold: one bit in one plane gives 2, two bits
    // give 4, and one bit in each of four planes gives 16, so these take fewColours and the
    // three-plane cases the full picture.
    const QList<std::pair<const char*, std::pair<PcxCase, QImage>>> pcxCases = {
        {"rgb24",
         {PcxCase().set(&PcxCase::planes, 3).set(&PcxCase::palette, PcxPalette::Header), picture}},
        {"rgb24-across",
         {PcxCase()
              .set(&PcxCase::planes, 3)
              .set(&PcxCase::palette, PcxPalette::Header)
              .set(&PcxCase::acrossLines, true),
          picture}},
        {"indexed8", {PcxCase(), fewColours(4)}},
        {"ega4planes",
         {PcxCase()
              .set(&PcxCase::bits, 1)
              .set(&PcxCase::planes, 4)
              .set(&PcxCase::palette, PcxPalette::Header),
          fewColours(4)}},
        {"mono",
         {PcxCase().set(&PcxCase::bits, 1).set(&PcxCase::palette, PcxPalette::Header),
          fewColours(2)}},
        {"two-bit",
         {PcxCase().set(&PcxCase::bits, 2).set(&PcxCase::palette, PcxPalette::Header),
          fewColours(4)}},
    };
    // The pair holds the case first and the image second, the other way round from writePcx's
    // arguments.
    for (const auto& [name, caseAndImage] : pcxCases) {
        const QByteArray bytes = writePcx(caseAndImage.second, caseAndImage.first);
        ok &= put(pcx, QString::fromLatin1(name) + ".pcx", bytes);
        ok &= put(all, QString::fromLatin1(name) + ".pcx", bytes);
    }

    // The format name also serves as the file's suffix, so a name added here must be one
    // QImageWriter knows.
    for (const char* format : {"png", "jpeg", "bmp", "ppm", "xpm", "ico", "tiff", "webp"})
        ok &= put(all, QStringLiteral("seed.") + QString::fromLatin1(format),
                  encoded(picture, format));
    // PNG's other layouts, each its own way through the row decoder.
    ok &= put(all, QStringLiteral("seed-16bit.png"),
              encoded(picture.convertToFormat(QImage::Format_RGBA64), "png"));
    ok &= put(all, QStringLiteral("seed-palette.png"), encoded(fewColours(4), "png"));
    ok &= put(all, QStringLiteral("seed-grey.png"),
              encoded(picture.convertToFormat(QImage::Format_Grayscale8), "png"));
    // Progressive JPEG, and the hostile kinds: thousands of scans, and a
    // frame claiming far more pixels than its scans hold.
    const QByteArray progressive = progressiveJpeg(picture);
    ok &= put(all, QStringLiteral("progressive.jpg"), progressive);
    ok &= put(all, QStringLiteral("many-scans.jpg"), withRepeatedScan(progressive, 1, 2000));
    // The header claims 16,000,000 pixels, while the picture that was encoded has 9 * 6 = 54.
    ok &= put(all, QStringLiteral("claims-huge.jpg"), withClaimedSize(progressive, 4000, 4000));
    // With only black and white in the picture, the conversion to one bit has no colours to
    // approximate.
    ok &= put(all, QStringLiteral("seed-mono.pbm"),
              encoded(fewColours(2).convertToFormat(QImage::Format_Mono), "pbm"));
    // TIFF and WebP in the layouts their row decoders take, each a seed of
    // its own fuzzer and of the whole decoder's.
    const QString tiff = out + "/fuzz_tiff", webp = out + "/fuzz_webp";
    // Qt's TIFF writer chooses the sample layout from the image's format, hence the conversions. A
    // compression of 1 asks it for LZW; the other entries keep its default.
    const QList<std::pair<const char*, QByteArray>> tiffSeeds = {
        {"rgb", encoded(picture.convertToFormat(QImage::Format_RGB32), "tiff")},
        {"argb-lzw", encoded(picture, "tiff", -1, 1)},
        {"grey", encoded(picture.convertToFormat(QImage::Format_Grayscale8), "tiff")},
        {"grey16", encoded(picture.convertToFormat(QImage::Format_Grayscale16), "tiff")},
        {"palette", encoded(fewColours(4).convertToFormat(QImage::Format_Indexed8), "tiff")},
        {"mono", encoded(fewColours(2).convertToFormat(QImage::Format_Mono), "tiff", -1, 1)},
        {"rgba64", encoded(picture.convertToFormat(QImage::Format_RGBA64), "tiff")},
    };
    // Names may recur between formats, as mono.pcx and mono.tif do, because the suffix keeps them
    // apart in the shared folder. Within one format they must differ, or the later seed overwrites
    // the earlier.
    for (const auto& [name, bytes] : tiffSeeds) {
        ok &= put(tiff, QString::fromLatin1(name) + ".tif", bytes);
        ok &= put(all, QString::fromLatin1(name) + ".tif", bytes);
    }
    // Qt's WebP writer turns lossless at quality 100, so 75 and 100 select different codecs. The
    // conversion to RGB32 drops the alpha channel for the first entry.
    const QList<std::pair<const char*, QByteArray>> webpSeeds = {
        {"lossy", encoded(picture.convertToFormat(QImage::Format_RGB32), "webp", 75)},
        {"lossy-alpha", encoded(picture, "webp", 75)},
        {"lossless-alpha", encoded(picture, "webp", 100)},
    };
    for (const auto& [name, bytes] : webpSeeds) {
        ok &= put(webp, QString::fromLatin1(name) + ".webp", bytes);
        ok &= put(all, QString::fromLatin1(name) + ".webp", bytes);
    }
    // GIF in the layouts its row decoder takes, and an animation it leaves.
    const QString gif = out + "/fuzz_gif";
    // Builds a picture of one frame with eight global colours. A transparent of -1 matches no
    // colour index. The frame may be smaller than the screen: {2, 1, 5, 4} covers columns 2 to 6
    // and rows 1 to 4.
    auto gifOf = [](QSize screen, QRect frame, int transparent, bool interlaced, bool local) {
        GifPicture p;
        p.screen = screen;
        // Only blue needs the remainder: at i = 7 red is 210 and green 45, but blue would be 490
        // and becomes 234.
        for (int i = 0; i < 8; ++i)
            p.colours << qRgb(i * 30, 255 - i * 30, (i * 70) % 256);
        p.background = 2;
        GifFrame f;
        f.rect = frame;
        f.transparent = transparent;
        f.interlaced = interlaced;
        // The reversed table gives each index another colour: index 0 is (0, 255, 0) globally but
        // (210, 45, 234) locally, so using the wrong table shows in the result.
        if (local)
            f.colours = QList<QRgb>(p.colours.rbegin(), p.colours.rend());
        // Sized by the frame and not the screen: the 5 by 4 frame needs 20 indices, not 54.
        f.indices = gifNoise(frame.size(), 8, 7);
        p.frames << f;
        return p;
    };
    GifPicture animated = gifOf({9, 6}, {0, 0, 9, 6}, -1, false, false);
    // Only the frame is taken from the second picture; its screen and global colours are dropped.
    // The frame brings its own local colours and lies within the first picture's screen.
    animated.frames << gifOf({9, 6}, {2, 1, 4, 3}, 1, false, true).frames[0];
    // The interlaced picture has ten rows, so that GIF's first pass, every eighth row, holds two
    // of them: 0 and 8. With six rows it would hold only row 0.
    const QList<std::pair<const char*, GifPicture>> gifSeeds = {
        {"still", gifOf({9, 6}, {0, 0, 9, 6}, -1, false, false)},
        {"transparent", gifOf({9, 6}, {0, 0, 9, 6}, 3, false, false)},
        {"interlaced", gifOf({9, 10}, {0, 0, 9, 10}, -1, true, false)},
        {"offset", gifOf({9, 6}, {2, 1, 5, 4}, 4, false, false)},
        {"local", gifOf({9, 6}, {0, 0, 9, 6}, -1, false, true)},
        {"animated", animated},
    };
    for (const auto& [name, p] : gifSeeds) {
        const QByteArray bytes = writeGif(p);
        // An empty result needs its own check, because put counts writing zero bytes out of zero
        // as a success.
        ok &= !bytes.isEmpty();
        ok &= put(gif, QString::fromLatin1(name) + ".gif", bytes);
        ok &= put(all, QString::fromLatin1(name) + ".gif", bytes);
    }
    // Depends on outside encoder programs. If one is not installed the exit status is 1, but the
    // seeds already written stay.
    ok &= writePhotoSeeds(out, all, picture);
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: could not write every seed\n");
        return 1;
    }
    return 0;
}
