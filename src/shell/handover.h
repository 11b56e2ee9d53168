#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

class TForm1;

// A frame is started once: later launches hand their files to it over the
// session bus, through the desktop's org.freedesktop.Application interface,
// which file managers and launchers also call directly.

// Whether this session has a bus to look for a running frame on. Without
// one, asking for it would have libdbus start a bus of its own.
bool sessionBusAvailable();

// The address dbus-launch gave for the display's own bus, looked up by the
// launcher when there was no session bus; empty when there is none, it
// failed, or it did not answer within waitMs. Reaps the lookup and takes its
// note out of the environment. Call before any thread starts: the caller
// then puts the address where libdbus looks.
QByteArray takeDisplayBusLookup(int waitMs);

// Asks the running frame to open the files (none: only to come to the
// front), relative paths taken against workingDir. False when no frame
// answers in time; the caller then starts a frame of its own. Needs a
// QCoreApplication.
bool handOverToRunningFrame(const QStringList& files, const QString& workingDir);

// The frame's side: takes Open and Activate calls and owns the program's
// bus name while it lives. Registered on the session bus by serve().
class FrameBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FrameBusService(TForm1* frame);
    ~FrameBusService() override;

    // Exports the interface and asks for the name; false when another
    // frame holds it already (this one then serves no hand-over).
    bool serve();

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData);

private:
    void raiseFrame(const QVariantMap& platformData);

    TForm1* m_frame;
    bool m_serving = false;
};
