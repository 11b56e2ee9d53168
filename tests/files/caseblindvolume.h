#pragma once

// A volume that ignores case, as camera cards and USB sticks are: exFAT
// through exfat-fuse, or FAT through fusefat where the kernel has no vfat.
// Through FUSE each spelling of a name may come with an inode number of its
// own, so one file looks like many.

#include "support/testvolumes.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

class CaseBlindVolume {
public:
    // kind is "exfat" or "vfat".
    explicit CaseBlindVolume(const QString& kind) {
        if (kind == QLatin1String("exfat")) {
            m_exfat = std::make_unique<ExfatVolume>();
            if (!m_exfat->mounted())
                m_error = QStringLiteral("exFAT could not be mounted: needs root, a loop "
                                         "device, /dev/fuse, exfatprogs and exfat-fuse");
            return;
        }
        m_error = mountFat();
    }
    ~CaseBlindVolume() {
        if (m_fat)
            ::umount2(QFile::encodeName(m_point.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString path() const { return m_exfat ? m_exfat->path() : m_point.path(); }

private:
    QString mountFat() {
        if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/dev/fuse")))
            return QStringLiteral("FAT needs root and /dev/fuse");
        for (const char* tool : {"mkfs.vfat", "fusefat"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("FAT needs %1 (dosfstools, fusefat)").arg(tool);
        const QString image = m_files.filePath(QStringLiteral("card.img"));
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(16 << 20))
            return QStringLiteral("no room for a FAT image");
        f.close();
        if (!quietly(QStringLiteral("mkfs.vfat"), {image}))
            return QStringLiteral("mkfs.vfat failed");
        // fusefat stays behind as the volume's server and talks to stdout.
        if (!quietly(QStringLiteral("fusefat"),
                     {QStringLiteral("-o"), QStringLiteral("rw+"), image, m_point.path()}))
            return QStringLiteral("fusefat did not mount");
        m_fat = true;
        return {};
    }
    static bool quietly(const QString& program, const QStringList& args) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    std::unique_ptr<ExfatVolume> m_exfat;
    QTemporaryDir m_files;
    QTemporaryDir m_point;
    bool m_fat = false;
    QString m_error;
};
