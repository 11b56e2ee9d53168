#pragma once

#include <QtGlobal>

#include <memory>

class QKeyEvent;
struct xkb_keymap;

// The key a keycode gives on shift level 0 of `layout`, as a Qt key code;
// 0 where it gives no character there (dead keys, arrows, no such key).
int baseLevelKey(xkb_keymap* keymap, quint32 keycode, quint32 layout);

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
// compositor handed over); presses carry their group where an X server puts
// it, in bits 13-14 of the native modifiers.
class FixedKeymap : public KeymapSource {
public:
    // Takes over the reference.
    explicit FixedKeymap(xkb_keymap* keymap);
    ~FixedKeymap() override;
    FixedKeymap(const FixedKeymap&) = delete;
    FixedKeymap& operator=(const FixedKeymap&) = delete;
    // A pc105 keyboard with these layouts ("us", "de", "us,de"); null when
    // the layout data (xkb-data) lacks them.
    static std::unique_ptr<FixedKeymap> fromNames(const char* layouts);

    xkb_keymap* keymap() override { return m_keymap; }
    quint32 layout(const QKeyEvent* key) const override;

private:
    xkb_keymap* m_keymap;
};

// The platform's keymap: the X server's on X11, read at first use and again
// after the server announces a new one; the compositor's on Wayland, over a
// connection of our own, also read at first use. Null elsewhere (offscreen,
// other systems).
std::unique_ptr<KeymapSource> platformKeymap();
