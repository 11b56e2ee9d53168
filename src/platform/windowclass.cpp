#include "platform/windowclass.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QString>
#include <QWindow>

#if defined(KORVANE_X11) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

namespace {

// Qt's xcb plugin writes its own WM_CLASS when it creates the X window;
// the window is mapped only later, so a class written as the platform
// surface is announced is the one the window manager reads at the map.
class WindowClassWriter : public QObject {
public:
    WindowClassWriter(xcb_connection_t* connection, QObject* parent)
        : QObject(parent), m_connection(connection) {}

    void setName(const QString& id) {
        // Instance and class, each NUL-terminated (ICCCM 4.1.2.5).
        const QByteArray name = id.toLocal8Bit();
        m_value = name + '\0' + name + '\0';
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isTopLevel())
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE,
                                    xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS,
                                    XCB_ATOM_STRING, 8, quint32(m_value.size()),
                                    m_value.constData());
        return false;
    }

private:
    xcb_connection_t* m_connection;
    QByteArray m_value;
};

} // namespace

void classWindowsAs(const QString& desktopId) {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || desktopId.isEmpty())
        return;
    static QPointer<WindowClassWriter> writer;
    if (!writer) {
        writer = new WindowClassWriter(x11->connection(), qGuiApp);
        qGuiApp->installEventFilter(writer);
    }
    writer->setName(desktopId);
}

#else

void classWindowsAs(const QString&) {}

#endif
