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

// The same for an entry from the event loop (a timer tick, a queued call),
// as a slot: an exception leaving it there would end the program.
template <class F> auto guardedEntry(F command, QWidget* parent = nullptr) {
    return [command = std::move(command), parent]() mutable { guarded(command, parent); };
}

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
