#pragma once

#include <QDateTime>
#include <QTemporaryDir>

class TFrmSlide;

// A temporary home folder with a "pics" folder in it. HOME and the per-user
// data folder point into it, so the category folders and the journal lie in
// it too; the frame, made and shown by show(),
// starts its rename dialog in "pics".
class SortingHome {
public:
    SortingHome();
    ~SortingHome();
    SortingHome(const SortingHome&) = delete;
    SortingHome& operator=(const SortingHome&) = delete;

    // The modification time every opened picture is given.
    static QDateTime pictureTime() { return QDateTime::fromSecsSinceEpoch(1000000000); }

    QString home() const { return m_dir.path(); }
    QString pics() const { return m_dir.filePath(QStringLiteral("pics")); }
    QString path(const QString& name) const { return pics() + u'/' + name; }
    // XDG_DATA_HOME while this home lives, where the journal is kept.
    QString dataHome() const { return m_dir.filePath(QStringLiteral(".local/share")); }

    // Makes the main windows and waits until the frame is active.
    bool show();
    // Writes p0.png, p1.png .. in "pics" and opens them as one sorted slide
    // show, focused.
    TFrmSlide* openPictures(int count);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldData;
};
