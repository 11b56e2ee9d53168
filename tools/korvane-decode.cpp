// korvane-decode FILE... [--png OUT]
// Prints "FILE WIDTHxHEIGHT" for each file as our decoder returns it (0x0 for
// nothing). With --png, writes the decoded picture: to OUT itself for a single
// file, or to OUT/<name>.png when several files are given.
#include "platform/decoder.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    // A command-line tool: no display needed (SVG wants a GUI application).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList files;
    QString pngOut;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--png")) {
            if (i + 1 >= args.size()) {
                QTextStream(stderr) << "korvane-decode: --png needs an output path\n";
                return 2;
            }
            pngOut = args[++i];
        } else {
            files << args[i];
        }
    }
    if (files.isEmpty()) {
        QTextStream(stderr) << "usage: korvane-decode FILE... [--png OUT]\n";
        return 2;
    }
    if (!pngOut.isEmpty() && files.size() > 1)
        QDir().mkpath(pngOut);
    QTextStream out(stdout);
    int status = 0;
    for (const QString& file : files) {
        const QImage image = NViewLibLoad(file, 0);
        out << file << ' ' << image.width() << 'x' << image.height() << '\n';
        if (pngOut.isEmpty() || image.isNull())
            continue;
        const QString target =
            files.size() == 1 ? pngOut : QDir(pngOut).filePath(QFileInfo(file).fileName() + ".png");
        if (!image.save(target, "PNG")) {
            QTextStream(stderr) << "korvane-decode: cannot write " << target << '\n';
            status = 1;
        }
    }
    return status;
}
