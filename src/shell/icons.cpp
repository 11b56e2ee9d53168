#include "shell/icons.h"

#include "shell/warmup.h"

#include <QIconEngine>

namespace {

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
        if (!m_loaded) {
            m_loaded = true;
            m_icon = m_source();
        }
        return m_icon;
    }

    std::function<QIcon()> m_source;
    bool m_loaded = false;
    QIcon m_icon;
};

} // namespace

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
    return deferredIcon([name] {
        finishFrameWarmUp();
        return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/actions/%1.svg").arg(name)));
    });
}

// Always our own drawing: the theme would hand out the installed PNG sizes,
// and reading a PNG through QImageReader loads every image-format plugin.
QIcon programIcon() {
    return QIcon(QStringLiteral(":/icons/com.quorvell.Korvane.svg"));
}
