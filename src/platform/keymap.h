#pragma once

#include <QtGlobal>

#include <memory>

class QKeyEvent;
struct xkb_keymap;

// The key a keycode gives on shift level 0 of `layout`, as a Qt key code;
// 0 where it gives no character there (dead keys, arrows, no such key).
int baseLevelKey(xkb_keymap* keymap, quint32 keycode, quint32 layout);

// The first layout (XKB group) in which a keycode gives `keysym` on some
// level; 0 when none does. On Wayland Qt's own keyboard follows the active
// group from the compositor's modifiers events and hands over the keysym it
// resolved with it as the press's native virtual key: its layout is the
// group the press was typed in.
quint32 layoutGivingKeysym(xkb_keymap* keymap, quint32 keycode, quint32 keysym);

// Where the keyboard map learns what a press gives without Shift: a keymap as
// libxkbcommon knows it, and the layout (XKB group) a press was typed in.
class KeymapSource {
public:
    virtual ~KeymapSource() = default;
    // The keymap in force, owned by the source; null while it knows none.
    virtual xkb_keymap* keymap() = 0;
    virtual quint32 layout(const QKeyEvent* key) const = 0;
    // The key the press gives on its base level, 0 where the keymap cannot tell.
    int unshiftedKey(const QKeyEvent* key);
};

// A keymap that stays as given (one compiled from layout names, or one a
// compositor handed over).
class FixedKeymap : public KeymapSource {
public:
    // How a press tells the layout it was typed in.
    enum class PressLayout {
        // Where an X server puts the group: bits 13-14 of the native modifiers.
        CoreState,
        // As Qt's Wayland keyboard resolved it: the keysym (native virtual key).
        ResolvedKeysym,
    };
    // Takes over the reference.
    explicit FixedKeymap(xkb_keymap* keymap, PressLayout how = PressLayout::CoreState);
    ~FixedKeymap() override;
    FixedKeymap(const FixedKeymap&) = delete;
    FixedKeymap& operator=(const FixedKeymap&) = delete;
    // A pc105 keyboard with these layouts ("us", "de", "us,de"); null when
    // the layout data (xkb-data) lacks them.
    static std::unique_ptr<FixedKeymap> fromNames(const char* layouts,
                                                  PressLayout how = PressLayout::CoreState);

    xkb_keymap* keymap() override { return m_keymap; }
    quint32 layout(const QKeyEvent* key) const override;

private:
    xkb_keymap* m_keymap;
    PressLayout m_how;
};

// The platform's keymap: the X server's on X11, read at first use and again
// after the server announces a new one; the compositor's on Wayland, over a
// connection of our own, also read at first use. Null elsewhere (offscreen,
// other systems).
std::unique_ptr<KeymapSource> platformKeymap();
