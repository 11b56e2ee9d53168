#pragma once

#include <QObject>
#include <Qt>

#include <functional>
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

class QWidget;

// The scroll step of a key of the keyboard map, if it is one.
bool scrollStep(int key, Qt::Orientation* orientation, int* delta);

// Lets the frame see every key meant for it or one of its picture windows
// before their controls do, without taking the key away from them.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using KeyHandler = std::function<void(int key, Qt::KeyboardModifiers shift)>;
    using PressHandler = std::function<void(QChar key)>;
    // The frame's own keys (none of a picture window's) go to the handlers.
    KeyPreview(QWidget* frame, KeyHandler keyDown, PressHandler keyPress);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isMenuKey(const QKeyEvent* event) const;
    QWidget* m_frame;
    KeyHandler m_keyDown;
    PressHandler m_keyPress;
    std::unique_ptr<KeymapSource> m_keymap;
};
