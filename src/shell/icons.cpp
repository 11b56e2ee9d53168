#include "shell/icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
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
        QIcon own(QStringLiteral(":/icons/actions/%1.svg").arg(name));
        if (themeSkipped)
            return own;
        beforeIconThemeRead();
        return QIcon::fromTheme(name, own);
    });
}

// Always our own drawing: the theme would hand out the installed PNG sizes,
// and reading a PNG through QImageReader loads every image-format plugin.
QIcon programIcon() {
    return QIcon(QStringLiteral(":/icons/com.quorvell.Korvane.svg"));
}
