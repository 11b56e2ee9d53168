#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
OpenedFile fail(OpenedFile kind, QString* why, const QString& text) {
    if (why)
        *why = text;
    return kind;
}
} // namespace

OpenedFile openRegularFile(QFile& file, const QString& path, QString* why) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(OpenedFile::CannotOpen, why, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(OpenedFile::NotRegular, why, QStringLiteral("it is not a regular file"));
    }
    // Reads of a regular file never block anyway; clear the flag so nothing
    // downstream takes EAGAIN for an error.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Kept for readers that look at the name's suffix.
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(OpenedFile::CannotOpen, why, file.errorString());
    }
    return OpenedFile::Regular;
#else
    if (!QFileInfo(path).isFile())
        return fail(OpenedFile::NotRegular, why, QStringLiteral("it is not a regular file"));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(OpenedFile::CannotOpen, why, file.errorString());
    return OpenedFile::Regular;
#endif
}
