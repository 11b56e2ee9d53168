#pragma once

#include <QString>
#include <utility>

class QWidget;

// Shows an error box with the caption "Error".
void showErrorBox(const QString& message, QWidget* parent = nullptr);

// Runs a command; an error of ours (or any other standard exception) ends
// the command, its message is shown in an error box and the program carries
// on, as the default handler of the event loop would.
template <class F> bool guarded(F&& command, QWidget* parent = nullptr);

namespace detail {
void reportException(QWidget* parent);
}

template <class F> bool guarded(F&& command, QWidget* parent) {
    try {
        std::forward<F>(command)();
        return true;
    } catch (...) {
        detail::reportException(parent);
        return false;
    }
}
