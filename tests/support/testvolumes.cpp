/*
 * Mounts real file systems for tests and takes them down again in the destructors. Each
 * constructor tries once and shows failure through mounted(), not by throwing, so a caller checks
 * that before using path(). The exFAT volume builds on the FUSE mount: image file, loop device,
 * then mount, undone from the last step back.
 */
#include "support/testvolumes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

TmpfsMount::TmpfsMount(const char* options, unsigned long flags) {
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", flags, options) ==
        0)
        m_mounted = true;
    else
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

TmpfsMount::~TmpfsMount() {
    // Runs before m_dir deletes its folder, and MNT_DETACH unhooks the mount even while files on
    // it are open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

FuseMount::FuseMount(const QString& program, QStringList args) {
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_error = QStringLiteral("needs root and /dev/fuse");
        return;
    }
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        m_error = program + QStringLiteral(" is not installed");
        return;
    }
    // execute() waits for the program, so it must mount, go to the background and exit with 0; one
    // that cannot start gives a negative result.
    if (QProcess::execute(program, args << m_point.path()) != 0) {
        m_error = program + QStringLiteral(" did not mount");
        return;
    }
    m_mounted = true;
}

FuseMount::~FuseMount() {
    if (m_mounted)
        ::umount2(QFile::encodeName(m_point.path()).constData(), MNT_DETACH);
}

ExfatVolume::ExfatVolume(int megabytes) {
    const QString image = m_files.filePath(QStringLiteral("stick.img"));
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("mkfs.exfat")).isEmpty())
        return;
    QFile f(image);
    // 16 becomes 16 << 20 = 16777216 bytes; widening to qint64 first keeps 2048 and above from
    // overflowing int.
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(megabytes) << 20))
        return;
    f.close();
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
    if (QProcess::execute(QStringLiteral("mkfs.exfat"), {image}) != 0 ||
        !losetup.waitForFinished() || losetup.exitCode() != 0)
        return;
    m_loop = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    m_mount = std::make_unique<FuseMount>(QStringLiteral("mount.exfat-fuse"), QStringList{m_loop});
}

ExfatVolume::~ExfatVolume() {
    // The mount uses the loop device, so it goes first.
    m_mount.reset();
    if (!m_loop.isEmpty())
        QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
}
