/*
 * Shows error messages in a modal box, choosing the text from the type of the exception being
 * handled.
 */
#include "common/errorguard.h"

#include "common/errors.h"

#include <QMessageBox>
#include <QWidget>
#include <exception>
#include <new>

void showErrorBox(const QString& message, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
    // Without a window manager nothing hands the keyboard back.
    if (parent)
        parent->window()->activateWindow();
}

// Call it only while an exception is being handled: a bare throw without one ends the program.
// KorvaneError comes before its base std::exception, and other types pass on to the caller.
void detail::reportException(QWidget* parent) {
    try {
        throw;
    } catch (const KorvaneError& e) {
        showErrorBox(e.message(), parent);
    } catch (const std::bad_alloc&) {
        showErrorBox(QStringLiteral("Out of memory."), parent);
    } catch (const std::exception& e) {
        showErrorBox(QString::fromLocal8Bit(e.what()), parent);
    }
}
