// What a key gives without Shift, read from the keymap through libxkbcommon.
#include "platform/keymap.h"

#include <QChar>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon.h>

#if defined(KORVANE_X11_KEYMAP) && QT_CONFIG(xcb)
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#endif

namespace {

// An XKB-aware X client gets the effective group in bits 13-14 of an event's
// state (XkbBuildCoreState).
quint32 coreStateGroup(const QKeyEvent* key) {
    return (key->nativeModifiers() >> 13) & 3;
}

struct ContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;

} // namespace

int baseLevelKey(xkb_keymap* keymap, quint32 keycode, quint32 layout) {
    if (!keymap)
        return 0;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
    if (!layouts)
        return 0;
    // A key with fewer groups than the keyboard wraps the group, as XKB does
    // by default.
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout % layouts, 0, &syms) < 1)
        return 0;
    const char32_t ucs = xkb_keysym_to_utf32(syms[0]);
    if (ucs < 0x20 || ucs == 0x7f || ucs > 0x10ffff)
        return 0;
    // Qt names a character key by its upper-case character: 'a' is Key_A.
    return int(QChar::toUpper(ucs));
}

int KeymapSource::unshiftedKey(const QKeyEvent* key) {
    if (!key->nativeScanCode())
        return 0;
    return baseLevelKey(keymap(), key->nativeScanCode(), layout(key));
}

FixedKeymap::FixedKeymap(xkb_keymap* keymap) : m_keymap(keymap) {}

FixedKeymap::~FixedKeymap() {
    xkb_keymap_unref(m_keymap);
}

std::unique_ptr<FixedKeymap> FixedKeymap::fromNames(const char* layouts) {
    const Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context)
        return nullptr;
    const xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
    xkb_keymap* keymap =
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return nullptr;
    return std::make_unique<FixedKeymap>(keymap);
}

quint32 FixedKeymap::layout(const QKeyEvent* key) const {
    return coreStateGroup(key);
}

#if defined(KORVANE_X11_KEYMAP) && QT_CONFIG(xcb)

namespace {

// The X server's keymap over Qt's own connection, read at the first press
// that needs it, not while the program starts. Qt asks the server for its
// keyboard notifications; the same events pass here and drop the copy.
class X11Keymap : public KeymapSource, public QAbstractNativeEventFilter {
public:
    explicit X11Keymap(xcb_connection_t* connection) : m_connection(connection) {}
    ~X11Keymap() override {
        if (m_watching && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        xkb_keymap_unref(m_keymap);
    }

    xkb_keymap* keymap() override {
        if (!m_context) {
            m_context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
            if (!m_context ||
                !xkb_x11_setup_xkb_extension(
                    m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_xkbEvent, nullptr))
                return nullptr;
            m_device = xkb_x11_get_core_keyboard_device_id(m_connection);
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_watching = true;
        }
        if (!m_keymap && m_device >= 0)
            m_keymap = xkb_x11_keymap_new_from_device(m_context.get(), m_connection, m_device,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
        return m_keymap;
    }

    quint32 layout(const QKeyEvent* key) const override { return coreStateGroup(key); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The XKB event's own type sits in the byte after the response type.
        constexpr quint8 newKeyboardNotify = 0, mapNotify = 1;
        if ((event->response_type & 0x7f) == m_xkbEvent &&
            (event->pad0 == newKeyboardNotify || event->pad0 == mapNotify)) {
            xkb_keymap_unref(m_keymap);
            m_keymap = nullptr;
        }
        return false;
    }

private:
    xcb_connection_t* m_connection;
    Context m_context;
    int m_device = -1;
    quint8 m_xkbEvent = 0;
    bool m_watching = false;
    xkb_keymap* m_keymap = nullptr;
};

} // namespace

std::unique_ptr<KeymapSource> platformKeymap() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_unique<X11Keymap>(x11->connection());
}

#else

std::unique_ptr<KeymapSource> platformKeymap() {
    return nullptr;
}

#endif
