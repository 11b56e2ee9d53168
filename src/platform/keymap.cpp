// What a key gives without Shift, read from the keymap through libxkbcommon.
#include "platform/keymap.h"

#include <QChar>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon.h>

#include <cstring>

#if defined(KORVANE_X11_KEYMAP) && QT_CONFIG(xcb)
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#endif

#if defined(KORVANE_WAYLAND_KEYMAP)
#include <QGuiApplication>

#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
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

quint32 layoutGivingKeysym(xkb_keymap* keymap, quint32 keycode, quint32 keysym) {
    if (!keymap || !keysym)
        return 0;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms);
            for (int i = 0; i < n; ++i)
                if (syms[i] == keysym)
                    return layout;
        }
    }
    return 0;
}

// The group a Wayland press was typed in, from the keysym Qt resolved for it.
static quint32 resolvedKeysymLayout(xkb_keymap* keymap, const QKeyEvent* key) {
    return layoutGivingKeysym(keymap, key->nativeScanCode(), key->nativeVirtualKey());
}

int KeymapSource::unshiftedKey(const QKeyEvent* key) {
    if (!key->nativeScanCode())
        return 0;
    // The keymap first: a source may read it only now.
    xkb_keymap* map = keymap();
    return baseLevelKey(map, key->nativeScanCode(), layout(key));
}

FixedKeymap::FixedKeymap(xkb_keymap* keymap, PressLayout how) : m_keymap(keymap), m_how(how) {}

FixedKeymap::~FixedKeymap() {
    xkb_keymap_unref(m_keymap);
}

std::unique_ptr<FixedKeymap> FixedKeymap::fromNames(const char* layouts, PressLayout how) {
    const Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context)
        return nullptr;
    const xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
    xkb_keymap* keymap =
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return nullptr;
    return std::make_unique<FixedKeymap>(keymap, how);
}

quint32 FixedKeymap::layout(const QKeyEvent* key) const {
    return m_how == PressLayout::ResolvedKeysym ? resolvedKeysymLayout(m_keymap, key)
                                                : coreStateGroup(key);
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

static std::unique_ptr<KeymapSource> x11Keymap() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_unique<X11Keymap>(x11->connection());
}

#else

static std::unique_ptr<KeymapSource> x11Keymap() {
    return nullptr;
}

#endif

#if defined(KORVANE_WAYLAND_KEYMAP)

namespace {

// libwayland-client, opened only on Wayland, where Qt has it loaded already:
// linked in, it cost every start on X11 a millisecond of loading. Only the
// library's exported calls: the protocol's inline helpers are spelled out
// below with them.
struct WaylandClient {
#define KORVANE_WAYLAND_CALLS(X)                                                                   \
    X(wl_display_connect)                                                                          \
    X(wl_display_disconnect)                                                                       \
    X(wl_display_roundtrip)                                                                        \
    X(wl_display_prepare_read)                                                                     \
    X(wl_display_dispatch_pending)                                                                 \
    X(wl_display_flush)                                                                            \
    X(wl_display_get_fd)                                                                           \
    X(wl_display_read_events)                                                                      \
    X(wl_display_cancel_read)                                                                      \
    X(wl_proxy_marshal_flags)                                                                      \
    X(wl_proxy_add_listener)                                                                       \
    X(wl_proxy_get_version)                                                                        \
    X(wl_proxy_destroy)
#define KORVANE_WAYLAND_POINTER(name) decltype(&::name) name = nullptr;
    KORVANE_WAYLAND_CALLS(KORVANE_WAYLAND_POINTER)
#undef KORVANE_WAYLAND_POINTER
    const wl_interface* registryInterface = nullptr;
    const wl_interface* seatInterface = nullptr;
    const wl_interface* keyboardInterface = nullptr;

    // Null when the library or one of its names is missing.
    static const WaylandClient* get() {
        static const WaylandClient* loaded = [] {
            static WaylandClient client;
            return client.load() ? &client : nullptr;
        }();
        return loaded;
    }

    wl_registry* getRegistry(wl_display* display) const {
        auto* proxy = reinterpret_cast<wl_proxy*>(display);
        return reinterpret_cast<wl_registry*>(
            wl_proxy_marshal_flags(proxy, WL_DISPLAY_GET_REGISTRY, registryInterface,
                                   wl_proxy_get_version(proxy), 0, nullptr));
    }
    wl_seat* bindSeat(wl_registry* registry, uint32_t name, uint32_t version) const {
        return reinterpret_cast<wl_seat*>(wl_proxy_marshal_flags(
            reinterpret_cast<wl_proxy*>(registry), WL_REGISTRY_BIND, seatInterface, version, 0,
            name, seatInterface->name, version, nullptr));
    }
    wl_keyboard* getKeyboard(wl_seat* seat) const {
        auto* proxy = reinterpret_cast<wl_proxy*>(seat);
        return reinterpret_cast<wl_keyboard*>(
            wl_proxy_marshal_flags(proxy, WL_SEAT_GET_KEYBOARD, keyboardInterface,
                                   wl_proxy_get_version(proxy), 0, nullptr));
    }
    template <typename Object, typename Listener>
    void addListener(Object* object, const Listener* listener, void* data) const {
        wl_proxy_add_listener(reinterpret_cast<wl_proxy*>(object),
                              reinterpret_cast<void (**)(void)>(const_cast<Listener*>(listener)),
                              data);
    }
    template <typename Object> void destroy(Object* object) const {
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(object));
    }

private:
    bool load() {
        void* lib = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        bool all = true;
#define KORVANE_WAYLAND_RESOLVE(name)                                                              \
    name = reinterpret_cast<decltype(name)>(::dlsym(lib, #name));                                  \
    all = all && name != nullptr;
        KORVANE_WAYLAND_CALLS(KORVANE_WAYLAND_RESOLVE)
#undef KORVANE_WAYLAND_RESOLVE
        registryInterface = static_cast<const wl_interface*>(::dlsym(lib, "wl_registry_interface"));
        seatInterface = static_cast<const wl_interface*>(::dlsym(lib, "wl_seat_interface"));
        keyboardInterface = static_cast<const wl_interface*>(::dlsym(lib, "wl_keyboard_interface"));
        return all && registryInterface && seatInterface && keyboardInterface;
    }
#undef KORVANE_WAYLAND_CALLS
};

// The compositor's keymap over a connection of our own: Qt 6.4 keeps its
// Wayland connection and keymap to itself. A compositor hands every
// keyboard object its keymap when it is made, focused or not, and again
// when the user picks other layouts. That object never has the focus, so
// the compositor never tells it the active layout (the group in the
// modifiers events goes to the focused client's keyboards only); Qt's own
// keyboard has it, and the keysym Qt resolved with it names the layout.
class WaylandKeymap : public KeymapSource {
public:
    explicit WaylandKeymap(const WaylandClient& wl) : m_wl(wl) {}
    ~WaylandKeymap() override {
        xkb_keymap_unref(m_keymap);
        if (m_keyboard)
            m_wl.destroy(m_keyboard);
        if (m_seat)
            m_wl.destroy(m_seat);
        if (m_registry)
            m_wl.destroy(m_registry);
        if (m_display)
            m_wl.wl_display_disconnect(m_display);
    }

    // Connects at the first press that needs it, not while the program starts.
    xkb_keymap* keymap() override {
        if (!m_tried) {
            m_tried = true;
            connectToCompositor();
        } else {
            readPending();
        }
        return m_keymap;
    }

    quint32 layout(const QKeyEvent* key) const override {
        return resolvedKeysymLayout(m_keymap, key);
    }

private:
    void connectToCompositor() {
        m_context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        m_display = m_context ? m_wl.wl_display_connect(nullptr) : nullptr;
        if (!m_display)
            return;
        m_registry = m_wl.getRegistry(m_display);
        m_wl.addListener(m_registry, &kRegistry, this);
        // The globals, then the seat's abilities, then the keymap.
        for (int i = 0; i < 3; ++i)
            if (m_wl.wl_display_roundtrip(m_display) < 0)
                return;
    }

    // Whatever the compositor sent since, without waiting for more.
    void readPending() {
        if (!m_display)
            return;
        while (m_wl.wl_display_prepare_read(m_display) != 0)
            m_wl.wl_display_dispatch_pending(m_display);
        m_wl.wl_display_flush(m_display);
        pollfd fd{m_wl.wl_display_get_fd(m_display), POLLIN, 0};
        if (poll(&fd, 1, 0) > 0)
            m_wl.wl_display_read_events(m_display);
        else
            m_wl.wl_display_cancel_read(m_display);
        m_wl.wl_display_dispatch_pending(m_display);
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* self = static_cast<WaylandKeymap*>(data);
        if (self->m_seat || qstrcmp(interface, self->m_wl.seatInterface->name) != 0)
            return;
        self->m_seat = self->m_wl.bindSeat(registry, name, qMin(version, 5u));
        self->m_wl.addListener(self->m_seat, &kSeat, self);
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    static void capabilities(void* data, wl_seat* seat, uint32_t caps) {
        auto* self = static_cast<WaylandKeymap*>(data);
        if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !self->m_keyboard) {
            self->m_keyboard = self->m_wl.getKeyboard(seat);
            self->m_wl.addListener(self->m_keyboard, &kKeyboard, self);
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}

    static void keymapEvent(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        auto* self = static_cast<WaylandKeymap*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                // The text ends in a NUL within size; a keymap that does not
                // compile leaves the old one.
                xkb_keymap* fresh = xkb_keymap_new_from_buffer(
                    self->m_context.get(), static_cast<const char*>(text),
                    strnlen(static_cast<const char*>(text), size), XKB_KEYMAP_FORMAT_TEXT_V1,
                    XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
                if (fresh) {
                    xkb_keymap_unref(self->m_keymap);
                    self->m_keymap = fresh;
                }
            }
        }
        close(fd);
    }
    static void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void repeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

    static constexpr wl_registry_listener kRegistry{&global, &globalRemove};
    static constexpr wl_seat_listener kSeat{&capabilities, &seatName};
    static constexpr wl_keyboard_listener kKeyboard{&keymapEvent, &enter,     &leave,
                                                    &key,         &modifiers, &repeatInfo};

    const WaylandClient& m_wl;
    Context m_context;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    wl_keyboard* m_keyboard = nullptr;
    xkb_keymap* m_keymap = nullptr;
    bool m_tried = false;
};

} // namespace

static std::unique_ptr<KeymapSource> waylandKeymap() {
    if (!qGuiApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    const WaylandClient* wl = WaylandClient::get();
    return wl ? std::make_unique<WaylandKeymap>(*wl) : nullptr;
}

#else

static std::unique_ptr<KeymapSource> waylandKeymap() {
    return nullptr;
}

#endif

std::unique_ptr<KeymapSource> platformKeymap() {
    if (auto wayland = waylandKeymap())
        return wayland;
    return x11Keymap();
}
