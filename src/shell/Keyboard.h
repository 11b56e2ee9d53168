#pragma once

#include <QObject>
#include <Qt>

#include <memory>

class KeymapSource;
class QKeyEvent;

// The key code the keyboard map acts on for a press that typed `typed`;
// `unshifted` is the key the same press gives without Shift where the
// keymap can tell, else 0.
int mapKeyCode(int typed, Qt::KeyboardModifiers modifiers, int unshifted);

// The key code the keyboard map acts on for a press, with what `keymap`
// tells the key gives without Shift (null: no keymap, the fallback rule).
int keyCode(const QKeyEvent* key, KeymapSource* keymap);

class TForm1;

// Lets the frame see every key meant for it or one of its picture windows
// before their controls do, without taking the key away from them.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    explicit KeyPreview(TForm1* frame);
    ~KeyPreview() override;
    // Where the platform's own keymap is out of reach (Wayland), one from
    // elsewhere can take its place.
    void setKeymapSource(std::unique_ptr<KeymapSource> keymap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isMenuKey(const QKeyEvent* event) const;
    TForm1* m_frame;
    std::unique_ptr<KeymapSource> m_keymap;
};
