#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Volumes of the tests' own, gone again however a test ends. Each needs root
// (and FUSE ones /dev/fuse and the program); error() tells what is missing.

// A small tmpfs, mounted on a fresh temporary folder.
class TmpfsMount {
public:
    explicit TmpfsMount(const char* options, unsigned long flags = 0);
    ~TmpfsMount();
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// A FUSE mount of a program's own.
class FuseMount {
public:
    // program is run with its arguments, then the mount point.
    FuseMount(const QString& program, QStringList args);
    ~FuseMount();
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_point.path(); }

private:
    QTemporaryDir m_point;
    bool m_mounted = false;
    QString m_error;
};

// An exFAT volume in a file, attached to a loop device and mounted through
// exfat-fuse: a volume that ignores case and has no hard links, as camera
// cards and USB sticks are.
class ExfatVolume {
public:
    explicit ExfatVolume(int megabytes = 16);
    ~ExfatVolume();
    bool mounted() const { return m_mount && m_mount->mounted(); }
    QString path() const { return m_mount ? m_mount->path() : QString(); }

private:
    QTemporaryDir m_files;
    QString m_loop;
    std::unique_ptr<FuseMount> m_mount;
};
