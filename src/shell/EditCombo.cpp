/*
 * Tells the user's own choices apart from the ones QComboBox makes by itself: both event handlers
 * raise m_echo around the base class call, and an activation that arrives meanwhile is dropped.
 */
#include "shell/EditCombo.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

EditCombo::EditCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        if (!m_echo)
            Q_EMIT itemChosen();
    });
}

void EditCombo::focusOutEvent(QFocusEvent* event) {
    const QScopedValueRollback echo(m_echo, true);
    QComboBox::focusOutEvent(event);
}

void EditCombo::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Other keys keep the flag as it was.
    const QScopedValueRollback echo(m_echo, m_echo || enter);
    QComboBox::keyPressEvent(event);
}
