/*
 * Makes photo seeds in a temporary folder and copies each finished one to its destinations. Two
 * PNG files, with and without alpha, are the input of the outside encoders, while the DNG files
 * are built in memory by writeDng. Failure to prepare the folder or the PNG files ends the work at
 * once; a later failure only turns the result false and the next seed is still tried.
 */
#include "photo-seeds.h"

#include "support/dngwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// QFile::copy refuses to replace an existing file, so without the removal a second run into the
// same folder would fail.
bool copyTo(const QString& from, const QStringList& dirs, const QString& name) {
    bool ok = true;
    for (const QString& dir : dirs) {
        QDir().mkpath(dir);
        QFile::remove(QDir(dir).filePath(name));
        ok &= QFile::copy(from, QDir(dir).filePath(name));
    }
    return ok;
}

// A program that cannot be started also ends here as false, as does one running longer than 60
// seconds. The exit code means something only after a normal exit.
bool encodeWith(const QString& program, QStringList arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

bool writePhotoSeeds(const QString& out, const QString& all, const QImage& picture) {
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    const QString png = work.filePath("seed.png");
    const QString opaquePng = work.filePath("opaque.png");
    if (!picture.save(png, "PNG") ||
        !picture.convertToFormat(QImage::Format_RGB32).save(opaquePng, "PNG"))
        return false;
    const QString heif = out + "/fuzz_heif", jxl = out + "/fuzz_jxl", raw = out + "/fuzz_raw";
    struct Encoded {
        QString name, program;
        QStringList arguments;
        QString dir;
    };
    const QList<Encoded> encoded = {
        {"seed.heic", "heif-enc", {opaquePng, "-o", "{out}"}, heif},
        {"alpha.heic", "heif-enc", {png, "-o", "{out}"}, heif},
        {"seed.avif", "avifenc", {png, "{out}"}, heif},
        {"seed.jxl", "cjxl", {png, "{out}"}, jxl},
        {"lossless.jxl", "cjxl", {opaquePng, "{out}", "-d", "0"}, jxl},
    };
    bool ok = true;
    // Taken by value, so the placeholder can be replaced in a list that is const. Only an argument
    // that is exactly "{out}" is replaced.
    for (Encoded e : encoded) {
        const QString file = work.filePath(e.name);
        for (QString& argument : e.arguments)
            if (argument == "{out}")
                argument = file;
        ok &= encodeWith(e.program, e.arguments) && copyTo(file, {e.dir, all}, e.name);
    }

    QByteArray preview;
    QBuffer buffer(&preview);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(picture.convertToFormat(QImage::Format_RGB32));
    DngCase withPreview;
    withPreview.preview = preview;
    DngCase turned;
    turned.orientation = 6;
    turned.bigEndian = true;
    const QList<std::pair<QString, QByteArray>> dngs = {
        {"sensor.dng", writeDng(picture)},
        {"preview.dng", writeDng(picture, withPreview)},
        {"turned.dng", writeDng(picture, turned)},
    };
    for (const auto& [name, bytes] : dngs) {
        const QString file = work.filePath(name);
        QFile f(file);
        ok &= f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        // The copy below reads the file by name, so buffered bytes have to reach it first.
        f.close();
        ok &= copyTo(file, {raw, all}, name);
    }
    return ok;
}
