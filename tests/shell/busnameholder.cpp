// Holds the program's bus name without serving it the way a frame does:
// "silent" never answers a call (a hung frame), "refusing" answers every
// call with an error (a name whose owner has no frame behind it) and
// prints a line for each call it refused.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <cstdio>
#include <unistd.h>

class Deaf : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public Q_SLOTS:
    void Open(const QStringList&, const QVariantMap&) {}
    void Activate(const QVariantMap&) {}
};

class Refusing : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public Q_SLOTS:
    void Open(const QStringList&, const QVariantMap&) { refuse(); }
    void Activate(const QVariantMap&) { refuse(); }

private:
    void refuse() {
        std::puts("refused");
        std::fflush(stdout);
        sendErrorReply(QDBusError::Failed, QStringLiteral("no frame here"));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool silent = app.arguments().value(1) == QLatin1String("silent");
    QDBusConnection bus = QDBusConnection::sessionBus();
    Deaf deaf;
    Refusing refusing;
    bus.registerObject(QStringLiteral("/com/quorvell/Korvane"),
                       silent ? static_cast<QObject*>(&deaf) : &refusing,
                       QDBusConnection::ExportAllSlots);
    if (bus.interface()->registerService(QStringLiteral("com.quorvell.Korvane")).value() !=
        QDBusConnectionInterface::ServiceRegistered)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    if (silent) {
        // Calls wait for this thread, which never takes them.
        for (;;)
            ::pause();
    }
    return QCoreApplication::exec();
}

#include "busnameholder.moc"
