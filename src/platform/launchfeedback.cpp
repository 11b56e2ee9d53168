/*
 * Sends two X11 client messages to the root window: one asks the window manager to activate a
 * window with the time of a launch, the other broadcasts the text that ends the launch's busy
 * state. Both senders take the same path: Qt's own connection, the atoms, the root found from the
 * window, then the events and a flush. The two string functions need no X server and are built
 * everywhere. Without xcb the senders are stubs, and activation answers false so that the caller
 * falls back.
 */
#include "platform/launchfeedback.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QWindow>

#if defined(KORVANE_X11) && QT_CONFIG(xcb)
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <xcb/xcb.h>
#endif

// The last mark counts, so an earlier _TIME inside the id does no harm, and only digits may follow
// it: "app_TIME12345" gives 12345, "app_TIME12x" gives 0.
quint32 startupIdTime(const QString& startupId) {
    const QLatin1String mark("_TIME");
    const qsizetype at = startupId.lastIndexOf(mark);
    if (at < 0)
        return 0;
    const QStringView digits = QStringView(startupId).mid(at + mark.size());
    // Ten digits hold the largest 32-bit time, 4294967295, and keep the sum below far from
    // overflowing 64 bits.
    if (digits.isEmpty() || digits.size() > 10)
        return 0;
    quint64 time = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        time = time * 10 + quint64(c.unicode() - u'0');
    }
    // Ten digits can still exceed 32 bits: 4294967296 gives 0 instead of wrapping round.
    return time <= 0xffffffffu ? quint32(time) : 0;
}

QByteArray startupRemoveMessage(const QString& startupId) {
    QByteArray quoted;
    // Going byte by byte is sound in UTF-8, where neither ASCII character occurs inside a longer
    // sequence. The id a"b becomes remove: ID="a\"b".
    for (const char c : startupId.toUtf8()) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "remove: ID=\"" + quoted + '"';
}

#if defined(KORVANE_X11) && QT_CONFIG(xcb)

namespace {

xcb_connection_t* x11Connection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// All requests go out before the first reply is awaited, so the batch costs about one round trip.
// The result keeps the order of the names, which callers index by; a failed one becomes
// XCB_ATOM_NONE, not a gap.
std::vector<xcb_atom_t> atoms(xcb_connection_t* c, std::initializer_list<const char*> names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : names)
        cookies.push_back(xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name));
    std::vector<xcb_atom_t> result;
    for (const xcb_intern_atom_cookie_t& cookie : cookies) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        result.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        std::free(reply);
    }
    return result;
}

// The root of the screen the window is on.
xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    return root;
}

// Whether the running window manager lists `feature` in _NET_SUPPORTED.
bool managerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t supported,
                     xcb_atom_t feature) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (!reply)
        return false;
    const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The length is in bytes, four to an atom. A property that is not set has format 0 and counts
    // as an empty list.
    const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
    const bool found = std::find(list, list + count, feature) != list + count;
    std::free(reply);
    return found;
}

} // namespace

bool activateWithLaunchTime(QWindow* window, quint32 time) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window || time == 0)
        return false;
    const std::vector<xcb_atom_t> names = atoms(c, {"_NET_SUPPORTED", "_NET_ACTIVE_WINDOW"});
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(c, id);
    if (root == XCB_WINDOW_NONE || !managerSupports(c, root, names[0], names[1]))
        return false;
    // Qt would ask with the time of the last event it saw, which the window
    // manager may judge older than the user's last click elsewhere.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = names[1];
    event.data.data32[0] = 1; // asked by an application
    event.data.data32[1] = time;
    const QWindow* focus = QGuiApplication::focusWindow();
    event.data.data32[2] = focus ? xcb_window_t(focus->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    // A window manager selects these masks on the root, so the request reaches it there. True
    // means only that it was sent, not that the window came forward.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

void endLaunchFeedback(QWindow* window, const QString& startupId) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window || startupId.isEmpty())
        return;
    const std::vector<xcb_atom_t> names =
        atoms(c, {"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"});
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(c, id);
    if (root == XCB_WINDOW_NONE)
        return;
    // Twenty bytes a message, the first one marked as the beginning; the
    // closing NUL ends the text. Our own window tells our pieces apart from
    // another client's sent at the same time.
    const QByteArray message = startupRemoveMessage(startupId);
    // The extra byte is the NUL that QByteArray keeps behind its data, so copying it is within
    // bounds. A message of 20 bytes thus takes two pieces, the second holding just the NUL.
    const qsizetype length = message.size() + 1;
    constexpr qsizetype piece = 20;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = id;
    event.type = names[0];
    for (qsizetype at = 0; at < length; at += piece) {
        // The event is reused, so the rest of the previous piece must be cleared from a shorter
        // last one.
        std::memset(event.data.data8, 0, piece);
        std::memcpy(event.data.data8, message.constData() + at,
                    size_t(std::min(piece, length - at)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        event.type = names[1];
    }
    xcb_flush(c);
}

#else

bool activateWithLaunchTime(QWindow*, quint32) {
    return false;
}

void endLaunchFeedback(QWindow*, const QString&) {}

#endif
