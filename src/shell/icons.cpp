#include "shell/icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

namespace {

// Main thread only. A start that remembers the theme has none of the tool
// bar's icons draws our own until the first paint is done; the theme is
// read then, and what it has replaces ours.
bool themeSkipped = false;
int themeGeneration = 0;
// Every name themedIcon() was given: what settling asks the theme about.
QStringList themedNames;
void (*themeReadGuard)() = nullptr;

class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> source) : m_source(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Without a ratio QIcon would take the application's.
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // Qt passes the size in device pixels already.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Every source given here has an icon; asking would read it.
    bool isNull() override { return m_loaded && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("KorvaneDeferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon() {
        if (!m_loaded || m_generation != themeGeneration) {
            m_loaded = true;
            m_generation = themeGeneration;
            m_icon = m_source();
        }
        return m_icon;
    }

    std::function<QIcon()> m_source;
    bool m_loaded = false;
    int m_generation = 0;
    QIcon m_icon;
};

// Our drawings rendered ahead, by resource path and size in device pixels.
// Written by the start's warm-up thread, read by the main thread.
struct Prerendered {
    QMutex mutex;
    QHash<QString, QList<QImage>> images;
};

Prerendered& prerendered() {
    static Prerendered store;
    return store;
}

QImage prerenderedImage(const QString& path, const QSize& size) {
    Prerendered& store = prerendered();
    const QMutexLocker lock(&store.mutex);
    for (const QImage& image : store.images.value(path))
        if (image.size() == size)
            return image;
    return {};
}

// One of our SVG drawings. Qt's SVG engine parses the file at every size it
// renders, which made the tool bar's and the window's icons a third of the
// first paint; the sizes rendered ahead come from there instead, pixel for
// pixel what that engine draws, and everything else goes to it.
class OwnDrawingEngine : public QIconEngine {
public:
    explicit OwnDrawingEngine(QString path) : m_path(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        svg().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // The size in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const QPixmap& pixmap : std::as_const(m_ready))
                if (pixmap.size() == size)
                    return pixmap;
            if (const QImage image = prerenderedImage(m_path, size); !image.isNull()) {
                m_ready.append(QPixmap::fromImage(image));
                return m_ready.last();
            }
        }
        return svg().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (!prerenderedImage(m_path, size).isNull())
            return size;
        return svg().actualSize(size, mode, state);
    }
    // What Qt's engine says of a drawing without pixmaps, without parsing it:
    // X11 then makes the window icon of its usual sizes.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("KorvaneOwnDrawing"); }
    QIconEngine* clone() const override { return new OwnDrawingEngine(*this); }

private:
    // Made only when needed: Qt's engine parses the file already when given it.
    const QIcon& svg() {
        if (m_svg.isNull())
            m_svg = QIcon(m_path);
        return m_svg;
    }

    QString m_path;
    QIcon m_svg;
    QList<QPixmap> m_ready;
};

QIcon ownDrawing(const QString& path) {
    return QIcon(new OwnDrawingEngine(path));
}

QString ownActionIconPath(const QString& name) {
    return QStringLiteral(":/icons/actions/%1.svg").arg(name);
}

const QString kProgramIconPath = QStringLiteral(":/icons/com.quorvell.Korvane.svg");

QString themeMemoryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/icon-theme");
}

// What decides the theme's answers, as far as a start can tell cheaply.
QString themeMemoryKey() {
    return QStringList{QIcon::themeName(), QIcon::fallbackThemeName(),
                       QIcon::themeSearchPaths().join(u':'),
                       QIcon::fallbackSearchPaths().join(u':')}
        .join(u'|');
}

} // namespace

void beforeIconThemeRead() {
    if (themeReadGuard)
        themeReadGuard();
}

void setIconThemeReadGuard(void (*guard)()) {
    themeReadGuard = guard;
}

bool iconThemeRememberedEmpty() {
    QFile file(themeMemoryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The key, then the names the theme has; nothing after the key.
    return lines.size() >= 1 && QString::fromUtf8(lines[0]) == themeMemoryKey() &&
           (lines.size() == 1 || (lines.size() == 2 && lines[1].isEmpty()));
}

void skipIconThemeUntilSettled(bool skip) {
    themeSkipped = skip;
}

void settleIconTheme() {
    beforeIconThemeRead();
    QStringList has;
    for (const QString& name : std::as_const(themedNames))
        if (!QIcon::fromTheme(name).isNull())
            has.append(name);
    if (themeSkipped) {
        themeSkipped = false;
        if (!has.isEmpty()) {
            ++themeGeneration;
            for (QWidget* window : QApplication::topLevelWidgets())
                window->update();
        }
    }
    QByteArray memory = themeMemoryKey().toUtf8() + '\n';
    if (!has.isEmpty())
        memory += has.join(u'\n').toUtf8() + '\n';
    QFile old(themeMemoryPath());
    if (old.open(QIODevice::ReadOnly) && old.readAll() == memory)
        return;
    old.close();
    QDir().mkpath(QFileInfo(old).absolutePath());
    // Only a hint for the next start: a lost write costs that start a lookup.
    QSaveFile file(themeMemoryPath());
    if (file.open(QIODevice::WriteOnly) && file.write(memory) == memory.size())
        file.commit();
}

QIcon deferredIcon(std::function<QIcon()> source) {
    return QIcon(new DeferredIconEngine(std::move(source)));
}

QStringList toolBarIconNames() {
    return {QStringLiteral("document-open"), QStringLiteral("media-playback-start"),
            QStringLiteral("zoom-fit-best"), QStringLiteral("zoom-original"),
            QStringLiteral("zoom-in"),       QStringLiteral("zoom-out"),
            QStringLiteral("edit-rename"),   QStringLiteral("edit-copy")};
}

// Our drawings are SVG compiled into the program and drawn by Qt's SVG icon
// engine when first painted; making them reads no file and loads no
// image-format plugin.
QIcon themedIcon(const QString& name) {
    if (!themedNames.contains(name))
        themedNames.append(name);
    return deferredIcon([name] {
        QIcon own = ownDrawing(ownActionIconPath(name));
        if (themeSkipped)
            return own;
        beforeIconThemeRead();
        return QIcon::fromTheme(name, own);
    });
}

// Always our own drawing: the theme would hand out the installed PNG sizes,
// and reading a PNG through QImageReader loads every image-format plugin.
QIcon programIcon() {
    return ownDrawing(kProgramIconPath);
}

void prerenderOwnIcons(const QStringList& actionNames, int actionSize) {
    const auto render = [](const QString& path, const QList<int>& sizes) {
        const QIcon svg(path);
        QList<QImage> images;
        for (const int size : sizes)
            images.append(svg.pixmap(QSize(size, size), 1.0).toImage());
        Prerendered& store = prerendered();
        const QMutexLocker lock(&store.mutex);
        store.images.insert(path, images);
    };
    // The sizes the X11 window icon is made of, the smallest also the
    // picture windows' title bars.
    render(kProgramIconPath, {16, 32, 64, 128});
    for (const QString& name : actionNames)
        render(ownActionIconPath(name), {actionSize});
}
