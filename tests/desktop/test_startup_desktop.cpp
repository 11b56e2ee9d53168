// A launch the desktop announced with a startup id, handed by the real
// launcher to this process's frame on a private session bus and a real X
// server. A small X client of the test's own watches the root window as a
// launcher's busy cursor does: the launch must be ended with a "remove"
// message naming its id, and the frame must ask to be activated with the
// time of the click the id carries.
#include "shell/UImgView.h"
#include "shell/app.h"
#include "shell/handover.h"
#include "slides/UMDISlide.h"
#include "support/servedlaunch.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Waits until the server has handled every request sent on `c` so far.
void roundTrip(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// What other clients send to the root window, seen from a connection of its
// own: startup-notification texts put together from their 20-byte pieces
// (PropertyChangeMask, as the startup-notification protocol sends them) and
// _NET_ACTIVE_WINDOW requests (SubstructureNotifyMask, as EWMH sends them).
class RootWatcher {
public:
    RootWatcher() {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_begin = intern(m_c, "_NET_STARTUP_INFO_BEGIN");
        m_more = intern(m_c, "_NET_STARTUP_INFO");
        m_active = intern(m_c, "_NET_ACTIVE_WINDOW");
        m_supported = intern(m_c, "_NET_SUPPORTED");
        roundTrip(m_c);
    }
    ~RootWatcher() { xcb_disconnect(m_c); }

    bool connected() const { return xcb_connection_has_error(m_c) == 0; }

    // Stands in for a window manager that takes activation requests, or
    // for none.
    void setManagerActivates(bool activates) {
        if (activates)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, m_supported, XCB_ATOM_ATOM, 32,
                                1, &m_active);
        else
            xcb_delete_property(m_c, m_root, m_supported);
        roundTrip(m_c);
    }

    // Reads what has arrived; call after the sender's requests were handled.
    void collect() {
        roundTrip(m_c);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                take(*reinterpret_cast<xcb_client_message_event_t*>(event));
            std::free(event);
        }
    }

    void clear() {
        collect();
        texts.clear();
        activations.clear();
        m_pieces.clear();
    }

    struct Activation {
        xcb_window_t window;
        uint32_t source;
        uint32_t time;
    };
    QList<QByteArray> texts;
    QList<Activation> activations;

private:
    void take(const xcb_client_message_event_t& event) {
        if (event.type == m_active && event.format == 32) {
            activations.append({event.window, event.data.data32[0], event.data.data32[1]});
            return;
        }
        if (event.format != 8 || (event.type != m_begin && event.type != m_more))
            return;
        if (event.type == m_begin)
            m_pieces[event.window].clear();
        else if (!m_pieces.contains(event.window))
            return; // a continuation without its beginning
        QByteArray& text = m_pieces[event.window];
        const char* bytes = reinterpret_cast<const char*>(event.data.data8);
        const qsizetype end = qsizetype(strnlen(bytes, 20));
        text.append(bytes, end);
        if (end < 20) {
            texts.append(text);
            m_pieces.remove(event.window);
        }
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_begin = 0, m_more = 0, m_active = 0, m_supported = 0;
    QHash<xcb_window_t, QByteArray> m_pieces;
};

} // namespace

class TestStartupDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void handedOverLaunchEndsItsStartup_data();
    void handedOverLaunchEndsItsStartup();

private:
    // Runs the launcher until it ends, with `startupId` as the desktop's;
    // its exit code, or -1 when it never ends.
    int launch(const QStringList& files, const QString& startupId, QByteArray* out);
    QTemporaryDir m_dir;
};

void TestStartupDesktop::initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run under xvfb-run");
    QVERIFY(qEnvironmentVariableIsSet("KORVANE_PRIVATE_SESSION"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"));
    QVERIFY(m_dir.isValid());
    QVERIFY(writePicture(m_dir.filePath("a.png"), 30, 20, Qt::red));
    QVERIFY(writePicture(m_dir.filePath("b.png"), 8, 9, Qt::blue));
}

void TestStartupDesktop::init() {
    createMainWindows();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QVERIFY((new FrameBusService(Form1))->serve());
}

void TestStartupDesktop::cleanup() {
    destroyMainWindows();
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("com.quorvell.Korvane")));
}

int TestStartupDesktop::launch(const QStringList& files, const QString& startupId,
                               QByteArray* out) {
    QMap<QString, QString> env;
    if (!startupId.isEmpty())
        env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
    return servedLaunch(QStringLiteral(KORVANE_BINARY), files, env, QString(), out);
}

void TestStartupDesktop::handedOverLaunchEndsItsStartup_data() {
    QTest::addColumn<QString>("startupId");
    QTest::addColumn<bool>("managerActivates");
    // The whole text a launcher's monitor reads; empty: no removal at all.
    QTest::addColumn<QByteArray>("removal");
    // The time the id carries, and whether an activation request with it
    // must go to the window manager.
    QTest::addColumn<uint>("time");
    QTest::addColumn<bool>("activated");
    QTest::newRow("startup id with a time")
        << QStringLiteral("korvane-test/launcher/4242-0-host_TIME12345") << true
        << QByteArray(R"(remove: ID="korvane-test/launcher/4242-0-host_TIME12345")") << 12345u
        << true;
    QTest::newRow("startup id to be quoted")
        << QStringLiteral(R"(my "pictures" \ launch_TIME777)") << true
        << QByteArray(R"(remove: ID="my \"pictures\" \\ launch_TIME777")") << 777u << true;
    QTest::newRow("startup id without a time")
        << QStringLiteral("launch-without-time") << true
        << QByteArray(R"(remove: ID="launch-without-time")") << 0u << false;
    QTest::newRow("no window manager takes activation requests")
        << QStringLiteral("unmanaged_TIME4242") << false
        << QByteArray(R"(remove: ID="unmanaged_TIME4242")") << 4242u << false;
    QTest::newRow("no startup id") << QString() << true << QByteArray() << 0u << false;
}

void TestStartupDesktop::handedOverLaunchEndsItsStartup() {
    QFETCH(QString, startupId);
    QFETCH(bool, managerActivates);
    QFETCH(QByteArray, removal);
    QFETCH(uint, time);
    QFETCH(bool, activated);
    RootWatcher root;
    QVERIFY(root.connected());
    root.setManagerActivates(managerActivates);
    root.clear();

    QByteArray out;
    QCOMPARE(launch({m_dir.filePath("a.png"), m_dir.filePath("b.png")}, startupId, &out), 0);
    // It painted nothing of its own: the files went to this frame.
    QVERIFY2(!out.contains("first_paint_ms"), out.constData());
    QTRY_COMPARE(Form1->slideWindows().size(), 2);
    QCOMPARE(Form1->slideWindows()[1]->SlideList, QStringList{m_dir.filePath("b.png")});

    // Every request the frame made while answering has reached the server.
    roundTrip(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
    root.collect();
    if (removal.isEmpty())
        QCOMPARE(root.texts, QList<QByteArray>{});
    else
        QCOMPARE(root.texts, QList<QByteArray>{removal});

    const auto frameWindow = xcb_window_t(Form1->winId());
    qsizetype withLaunchTime = 0;
    for (const RootWatcher::Activation& a : root.activations) {
        if (time != 0 && a.time == time) {
            QCOMPARE(a.window, frameWindow);
            QCOMPARE(a.source, 1u); // asked by an application
            ++withLaunchTime;
        }
    }
    QCOMPARE(withLaunchTime, activated ? 1 : 0);

    // Nothing of the launch is left for a program the frame starts later.
    if (!startupId.isEmpty()) {
        const QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
        for (const QString& entry : env)
            QVERIFY2(!entry.contains(startupId), qPrintable(entry));
    }
    root.setManagerActivates(false);
}

KORVANE_TEST_MAIN(TestStartupDesktop)
#include "test_startup_desktop.moc"
