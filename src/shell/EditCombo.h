#pragma once

#include <QComboBox>

// An editable combo box for the toolbar's size and delay boxes. What is typed
// is what stays: no inline completion. `itemChosen` comes only from a choice
// in the list or by the arrow keys; QComboBox also activates the item whose
// text the box holds when it loses the focus or gets Enter, which is no
// choice by the user.
class EditCombo : public QComboBox {
    Q_OBJECT
public:
    explicit EditCombo(QWidget* parent = nullptr);

Q_SIGNALS:
    void itemChosen();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_echo = false;
};
