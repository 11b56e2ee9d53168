// The keyboard map shared by the frame and every picture window.
#include "shell/Keyboard.h"

#include "common/errorguard.h"
#include "platform/keymap.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

// Scroll steps of the keyboard map: orientation and distance per key.
bool scrollStep(int key, Qt::Orientation* orientation, int* delta) {
    switch (key) {
    case Qt::Key_Left:
        *orientation = Qt::Horizontal;
        *delta = -10;
        return true;
    case Qt::Key_Right:
        *orientation = Qt::Horizontal;
        *delta = 10;
        return true;
    case Qt::Key_Up:
        *orientation = Qt::Vertical;
        *delta = -10;
        return true;
    case Qt::Key_Down:
        *orientation = Qt::Vertical;
        *delta = 10;
        return true;
    case Qt::Key_Home:
        *orientation = Qt::Horizontal;
        *delta = -100;
        return true;
    case Qt::Key_End:
        *orientation = Qt::Horizontal;
        *delta = 100;
        return true;
    case Qt::Key_PageUp:
        *orientation = Qt::Vertical;
        *delta = -100;
        return true;
    case Qt::Key_PageDown:
        *orientation = Qt::Vertical;
        *delta = 100;
        return true;
    default:
        return false;
    }
}

int keyCode(const QKeyEvent* key, KeymapSource* keymap) {
#ifdef Q_OS_WIN
    // The Windows key codes name the physical keys: 189/109 minus, 187/107 plus.
    switch (key->nativeVirtualKey()) {
    case 189:
    case 109:
        return Qt::Key_Minus;
    case 187:
    case 107:
        return Qt::Key_Plus;
    default:
        break;
    }
#endif
    // Only a Shift press asks the keymap, the first one reads it.
    const bool shifted = key->modifiers() & Qt::ShiftModifier;
    const int unshifted = shifted && keymap ? keymap->unshiftedKey(key) : 0;
    return mapKeyCode(key->key(), key->modifiers(), unshifted);
}

int mapKeyCode(int typed, Qt::KeyboardModifiers modifiers, int unshifted) {
    const auto zoomKey = [](int k) {
        return k == Qt::Key_Minus || k == Qt::Key_Plus || k == Qt::Key_Equal;
    };
    // The minus and plus keys are the same keys with Shift held, whatever
    // they then type: '*' is the plus key's on German keyboards, and '='
    // there is Shift+0, no zoom key.
    if (unshifted && (modifiers & Qt::ShiftModifier)) {
        if (zoomKey(unshifted))
            return unshifted;
        return zoomKey(typed) || typed == Qt::Key_Underscore ? unshifted : typed;
    }
    // Without a keymap: the minus key types '_' with Shift on most layouts.
    if (typed == Qt::Key_Underscore && (modifiers & Qt::ShiftModifier))
        return Qt::Key_Minus;
    return typed;
}

KeyPreview::KeyPreview(QWidget* frame, KeyHandler keyDown, PressHandler keyPress)
    : QObject(frame), m_frame(frame), m_keyDown(std::move(keyDown)),
      m_keyPress(std::move(keyPress)), m_keymap(platformKeymap()) {
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() = default;

bool KeyPreview::isMenuKey(const QKeyEvent* event) const {
    const QKeySequence pressed(event->keyCombination());
    for (QAction* a : m_frame->actions())
        if (a->isEnabled() && a->shortcut() == pressed)
            return true;
    return false;
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The rename dialog and message boxes keep their keys to themselves; a
    // window that asks for it (the full-screen preview) passes them on.
    if (!widget ||
        (widget->window() != m_frame && !widget->window()->property("passesKeysToFrame").toBool()))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Menu keys win over the size and delay boxes' own editing keys
        // (Ctrl+A, Ctrl+Z, Del ...), so all 26 category keys work there.
        return isMenuKey(key);
    }
    // A key press travels from the focused control up to its parents; the
    // map sees it once, at its first receiver.
    QWidget* first = QApplication::focusWidget();
    if (first ? widget != first : widget != widget->window())
        return false;
    // A control that moves through items of its own (the overview's grid)
    // keeps the other keys.
    if (widget->property("keepsItsKeys").toBool())
        return false;
    TFrmSlide* slide = nullptr;
    for (QWidget* w = widget; w; w = w->parentWidget())
        if ((slide = qobject_cast<TFrmSlide*>(w)))
            break;
    const int code = keyCode(key, m_keymap.get());
    const Qt::KeyboardModifiers shift = key->modifiers();
    const QString text = key->text();
    guarded(
        [&] {
            if (slide) {
                slide->FormKeyDown(code, shift);
                for (QChar c : text)
                    slide->FormKeyPress(c);
            } else {
                m_keyDown(code, shift);
                for (QChar c : text)
                    m_keyPress(c);
            }
        },
        m_frame);
    // The scroll box would scroll a second time on the same press, and a key
    // the picture window leaves would travel on to the MDI area and scroll
    // the windows themselves.
    Qt::Orientation orientation;
    int delta;
    const bool inScrollBox = qobject_cast<QAbstractScrollArea*>(widget) ||
                             qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
    return (inScrollBox || slide) && scrollStep(code, &orientation, &delta);
}
