#pragma once

#include <QString>
#include <stdexcept>

// Errors that end the current command; the guard around every command slot
// shows their message in an error box and the program carries on.
class KorvaneError : public std::runtime_error {
public:
    explicit KorvaneError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A file or folder could not be opened, read, written or made.
class InputOutputError : public KorvaneError {
public:
    using KorvaneError::KorvaneError;
};

// A text could not be read as the number or value it has to be.
class ConversionError : public KorvaneError {
public:
    using KorvaneError::KorvaneError;
};
