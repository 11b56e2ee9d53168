/*
 * Moves, copies, replaces, keeps and deletes files, with one implementation for Windows and
 * another for POSIX systems. Moves and copies refuse a name that is taken; replaceFile is the one
 * that overwrites. On POSIX a move first tries a rename that does not replace, and only between
 * file systems does it copy into a hidden file beside the target, sync it, publish it with that
 * same rename and then unlink the source. Errors travel between the helpers as errno values, 0 for
 * success, until outcome or failed turns them into a FileOpResult. Static hooks let a caller step
 * in between these stages.
 */
#include "platform/fileops.h"

#include "common/pathparts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#endif

namespace {

// Returns a reference, so the same function serves to read the hook and to assign it. The static
// is made on first use, which spares any worry about initialisation order between source files.
std::function<void(const QString&)>& publishHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// Called right before a target name is claimed. The test matters because calling an empty
// std::function throws.
void beforePublish(const QString& target) {
    if (publishHook())
        publishHook()(target);
}

std::function<void(const QString&)>& publishedHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<void(const QString&)>& linkedHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<void(const QString&)>& parkedHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

FileOpResult done() {
    return {};
}

// Has a code of its own, so that a caller can tell a taken name from other failures without
// reading the text.
FileOpResult targetTaken(const QString& target) {
    return {FileOpResult::TargetExists,
            QStringLiteral("The file \"%1\" already exists.").arg(target)};
}

// Both arguments go into one arg call, which substitutes them in a single pass. Chained calls
// would expand a "%2" that happens to be part of a file name inside what.
FileOpResult failed(const QString& what, const QString& cause) {
    return {FileOpResult::Failed, QStringLiteral("%1\n%2").arg(what, cause)};
}

} // namespace

// On POSIX a move between file systems runs this hook twice: moveFile calls it before the first
// rename, and copyAndPublish again before the finished copy gets its name.
void setBeforePublishHook(std::function<void(const QString& target)> hook) {
    publishHook() = std::move(hook);
}

// Runs in the POSIX moveFile only after a copy between file systems, when the target is complete
// and the source still exists.
void setAfterPublishHook(std::function<void(const QString& target)> hook) {
    publishedHook() = std::move(hook);
}

// Runs in renameNoReplace between link and unlink, the moment when both names reach the same file.
void setAfterLinkHook(std::function<void(const QString& target)> hook) {
    linkedHook() = std::move(hook);
}

// Runs halfway through a case-only rename, while the file sits under its temporary name. The
// argument is the final target, not that temporary name.
void setAfterParkHook(std::function<void(const QString& target)> hook) {
    parkedHook() = std::move(hook);
}

namespace {

// Whether the folder's listing shows the path's name under filters. Only
// the listing tells: a lookup finds other spellings on a volume that ignores
// case, and through FUSE a name renamed away a moment ago still answers.
bool folderLists(const QString& path, QDir::Filters filters, Qt::CaseSensitivity cs) {
    // Reads entries until one matches, so the cost grows with the folder. A bare file name has no
    // folder part and is looked for in the current directory.
    const QString name = extractFileName(path);
    const QString folder = extractFileDir(path);
    QDirIterator it(folder.isEmpty() ? QStringLiteral(".") : folder, filters);
    while (it.hasNext())
        if (it.next(), it.fileName().compare(name, cs) == 0)
            return true;
    return false;
}

} // namespace

// With photo.jpg on a volume that ignores case, Photo.jpg passes isFile but is not in the listing
// under that spelling, so the answer is false. isFile comes first and spares the listing for names
// that do not exist at all.
bool isListedExactly(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile() &&
           folderLists(path, QDir::Files | QDir::Hidden | QDir::System, Qt::CaseSensitive);
}

#ifdef Q_OS_WIN

namespace {
// Two system codes both mean that the name is taken and become TargetExists; the rest become
// Failed with the system's text.
FileOpResult fromLastError(const QString& what, const QString& target) {
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)
        return targetTaken(target);
    return failed(what, qt_error_string(int(err)));
}

// Makes sure the copy is on the disk before its original goes.
bool flushToDisk(LPCWSTR path) {
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE although nothing is
    // written.
    const HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = FlushFileBuffers(h) != 0;
    CloseHandle(h);
    return ok;
}
} // namespace

FileOpResult moveFile(const QString& source, const QString& target) {
    beforePublish(target);
    const QString what = QStringLiteral("Could not move \"%1\" to \"%2\".").arg(source, target);
    // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target.
    // Within a volume this is a rename: nothing is copied, so nothing may be
    // removed afterwards, whatever appears at the old name meanwhile.
    const auto from = reinterpret_cast<LPCWSTR>(source.utf16());
    const auto to = reinterpret_cast<LPCWSTR>(target.utf16());
    if (MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH))
        return done();
    // Only a move between volumes goes on to the copy; a taken name or a denied access ends here.
    if (GetLastError() != ERROR_NOT_SAME_DEVICE)
        return fromLastError(what, target);
    // Across volumes we copy ourselves (the system's copying move reports
    // success even when the original stays), and only the copy this call
    // made is ever taken back.
    if (!CopyFileW(from, to, TRUE))
        return fromLastError(what, target);
    // The order of the two operands matters: DeleteFileW runs only after the flush has succeeded,
    // so the original is never removed while its copy might exist in memory alone.
    if (flushToDisk(to) && DeleteFileW(from))
        return done();
    // Taken before the copy is deleted, since that call can set the last error anew.
    const QString cause = qt_error_string(int(GetLastError()));
    DeleteFileW(to);
    return failed(what, QStringLiteral("The original could not be removed: %1").arg(cause));
}

FileOpResult copyFile(const QString& source, const QString& target) {
    beforePublish(target);
    // The last argument, TRUE, makes the system refuse an existing target, so no separate check is
    // needed that another program could slip past.
    if (CopyFileW(reinterpret_cast<LPCWSTR>(source.utf16()),
                  reinterpret_cast<LPCWSTR>(target.utf16()), TRUE))
        return done();
    return fromLastError(QStringLiteral("Could not copy \"%1\" to \"%2\".").arg(source, target),
                         target);
}

FileOpResult deleteFile(const QString& path) {
    if (DeleteFileW(reinterpret_cast<LPCWSTR>(path.utf16())))
        return done();
    return fromLastError(QStringLiteral("Could not delete \"%1\".").arg(path), path);
}

FileOpResult makeFolder(const QString& path) {
    if (CreateDirectoryW(reinterpret_cast<LPCWSTR>(path.utf16()), nullptr))
        return done();
    return failed(QStringLiteral("Could not make the folder \"%1\".").arg(path),
                  qt_error_string(int(GetLastError())));
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
    // Access 0 asks for metadata only, and full sharing lets the open succeed while others use the
    // file. With FILE_FLAG_OPEN_REPARSE_POINT a symbolic link is identified as itself, not as the
    // file it leads to.
    const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The index comes in two 32-bit halves: high 1 and low 2 give 4294967296 + 2 = 4294967298. It
    // is unique only within a volume, so the serial number belongs to the identity.
    return FileIdentity{info.dwVolumeSerialNumber,
                        quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

QString temporaryNameBeside(const QString& path) {
    for (;;) {
        // The number is padded to six digits, so 42 becomes 000042. The name is only known to be
        // free at the time of the check; the file must still be created exclusively.
        const QString name = extractFilePath(path) + QStringLiteral(".korvane-%1-%2")
                                                      .arg(GetCurrentProcessId())
                                                      .arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
}

FileOpResult writeNewFile(const QString& temp, const QByteArray& bytes, const QString& like) {
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size() ||
        !out.flush() || !FlushFileBuffers(HANDLE(_get_osfhandle(out.handle())))) {
        const QString why = out.errorString();
        out.remove();
        return failed(QStringLiteral("Could not write \"%1\".").arg(like), why);
    }
    return done();
}

FileOpResult replaceFile(const QString& source, const QString& target) {
    beforePublish(target);
    // MOVEFILE_COPY_ALLOWED lets the system copy and delete when source and target are on
    // different volumes, where a plain rename would fail.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(source.utf16()), reinterpret_cast<LPCWSTR>(target.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return done();
    return failed(QStringLiteral("Could not write \"%1\".").arg(target), qt_error_string(int(GetLastError())));
}

FileOpResult keepFile(const QString& path, const QString& kept) {
    // A hard link costs no copying and keeps the bytes reachable when path is later replaced by a
    // rename. A write into path itself would show under both names. Where linking fails, for
    // whatever reason, a real copy is tried.
    if (CreateHardLinkW(reinterpret_cast<LPCWSTR>(kept.utf16()), reinterpret_cast<LPCWSTR>(path.utf16()), nullptr))
        return done();
    return copyFile(path, kept);
}

// Nothing to switch here, because the moves on Windows have no fallback for a refused flag.
void refuseNoReplaceRenamesForTests(bool) {}

std::optional<FileAttributes> fileAttributes(const QString& path) {
    const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (a == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return FileAttributes{(a & FILE_ATTRIBUTE_READONLY) != 0, (a & FILE_ATTRIBUTE_SYSTEM) != 0,
                          (a & FILE_ATTRIBUTE_HIDDEN) != 0};
}

#else

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    // Hands the descriptor over and leaves -1 behind, so the destructor does not close the same
    // number again, which by then could belong to another file.
    int release() { return std::exchange(fd, -1); }
};

// Device and inode together name a file; an inode number alone can recur on another file system.
// lstat compares links themselves, and a failed lookup counts as different.
bool sameFile(const QByteArray& a, const QByteArray& b) {
    struct stat x {};
    struct stat y {};
    return ::lstat(a.constData(), &x) == 0 && ::lstat(b.constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// When set, renameNoReplace skips renameat2 and goes on as if the file system had answered EINVAL,
// so the fallback can be exercised on any volume.
bool& noReplaceRefusedForTests() {
    static bool refused = false;
    return refused;
}

// Renames without replacing. Where the file system refuses the flag, a hard
// link fails on an existing name just the same.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    // Returns 0 or an errno value. Three ways are tried in turn: renameat2, then link and unlink,
    // then a lookup followed by a plain rename.
    if (!noReplaceRefusedForTests() &&
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = noReplaceRefusedForTests() ? EINVAL : errno;
    // These three codes say that the flag or the call is not supported. Others, such as EEXIST or
    // EXDEV, are real answers, and moveFile acts on both of them.
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    if (::link(from.constData(), to.constData()) != 0) {
        const int linkErr = errno;
        if (linkErr != EPERM && linkErr != EOPNOTSUPP && linkErr != ENOSYS)
            return linkErr;
        // No hard links either (FAT and exFAT through FUSE): look, then
        // rename. A name that appears in between is the one risk left, as
        // with mv on such a volume.
        struct stat st {};
        // Lookup and listing must agree before the name counts as taken, as a name just renamed
        // away may still answer a lookup. Case is ignored here: with a.jpg listed, a rename to
        // A.JPG gives EEXIST, which leads moveFile to its case-only route.
        if (::lstat(to.constData(), &st) == 0 &&
            folderLists(QFile::decodeName(to),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        Qt::CaseInsensitive))
            return EEXIST;
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (linkedHook())
        linkedHook()(QFile::decodeName(to));
    // From the link until this unlink the file has two names, so an interruption leaves it
    // reachable under at least one of them.
    if (::unlink(from.constData()) != 0) {
        const int unlinkErr = errno;
        // The new name is taken back only while the old one still reaches
        // the file: with the old one gone it is the only name left.
        if (unlinkErr == ENOENT)
            return 0;
        // The old name may by now belong to another file. Then the new name is the one that still
        // holds ours, and it must stay.
        if (sameFile(from, to))
            ::unlink(to.constData());
        return unlinkErr;
    }
    return 0;
}

// A bare name such as a.jpg gives "./", so the callers can always append a file name directly.
QByteArray folderOf(const QByteArray& path) {
    const QString dir = extractFilePath(QFile::decodeName(path), PathStyle::Posix);
    return dir.isEmpty() ? QByteArrayLiteral("./") : QFile::encodeName(dir);
}

// Syncing a file does not make its directory entry durable; that takes an fsync of the folder. A
// failure is not reported, since the file already has its name by then.
void syncFolder(const QByteArray& folder) {
    Fd dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

int writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        // write may take less than it was given. Of 262144 bytes it might accept 100000; the loop
        // then goes on with the remaining 162144 from the advanced pointer.
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

int copyContent(int from, int to) {
    static constexpr ssize_t bufferSize = 256 * 1024;
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    for (;;) {
        // Zero marks the end of the file, and a read interrupted by a signal is simply repeated.
        // Any other error is returned as its errno value.
        const ssize_t n = ::read(from, buffer.data(), size_t(bufferSize));
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (const int err = writeAll(to, buffer.constData(), n))
            return err;
    }
}

// Applied only to setting mode and times, which a copy can do without. Errors from writing,
// syncing and closing never pass through it, because they put the content in doubt.
bool isUnsupported(int err) {
    return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

// Whether target names source itself in another case, on a volume that
// ignores case: there the taken name is no other file.
bool isCaseOnlyRename(const QString& source, const QString& target) {
    const QString from = extractFileName(source, PathStyle::Posix);
    const QString to = extractFileName(target, PathStyle::Posix);
    if (extractFilePath(source, PathStyle::Posix) != extractFilePath(target, PathStyle::Posix) ||
        from == to || from.compare(to, Qt::CaseInsensitive) != 0)
        return false;
    // On a volume that minds case the other spelling is an entry of its own.
    const QString folder = extractFilePath(target, PathStyle::Posix);
    // For a.jpg to A.JPG, a listing with only a.jpg means that both spellings are one entry, and
    // the answer is true. If A.JPG is listed as well, it is a separate file and the target really
    // is taken.
    const QStringList names =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return !names.contains(to);
}

// Renames through a name of our own, as the volume sees both spellings as one.
int renameCaseOnly(const QByteArray& from, const QByteArray& to) {
    static int counter = 0;
    // Process number and counter keep the name distinct between processes and between calls. It
    // lies in the target's folder, which isCaseOnlyRename has found to be the source's folder too.
    const QByteArray temp = folderOf(to) + ".korvane-case-" + QByteArray::number(::getpid()) + "-" +
                            QByteArray::number(++counter);
    if (const int err = renameNoReplace(from, temp))
        return err;
    if (parkedHook())
        parkedHook()(QFile::decodeName(to));
    // Again without replacing, as another program may have taken the name while the file was
    // parked. On failure the file goes back to its old name, and the first error is the one
    // reported.
    const int err = renameNoReplace(temp, to);
    if (err)
        renameNoReplace(temp, from);
    return err;
}

// Copies an open file into a new hidden file in the target's folder, made
// exclusively, and publishes it under the target name without replacing.
// On failure nothing of the copy is left.
int copyAndPublish(int source, const struct stat& st, const QByteArray& target,
                   const QString& targetName) {
    // The process in the name tells recovery whose copy may still be written.
    QByteArray temp = folderOf(target) + ".korvane-" + QByteArray::number(::getpid()) + "-XXXXXX";
    // mkostemp replaces the X's inside temp with the name it chose, so the later rename and unlink
    // use the real name. Being in the target's folder keeps the final rename within one file
    // system.
    Fd out{::mkostemp(temp.data(), O_CLOEXEC)};
    if (out.fd < 0)
        return errno;
    int err = copyContent(source, out.fd);
    // Mode and times are kept where the target file system can hold them;
    // FAT sticks and shared folders refuse, and the content still counts.
    if (!err && ::fchmod(out.fd, st.st_mode & 0777) != 0 && !isUnsupported(errno))
        err = errno;
    // Set after the content is written, because each write would move the modification time on
    // again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && ::futimens(out.fd, times) != 0 && !isUnsupported(errno))
        err = errno;
    if (!err && ::fsync(out.fd) != 0)
        err = errno;
    // A close can report a write error that was held back until then, so its result counts.
    // release comes first, or the destructor would close the descriptor a second time.
    if (!err && ::close(out.release()) != 0)
        err = errno;
    if (!err) {
        beforePublish(targetName);
        // The target name appears only now, with the content complete and synced. If someone took
        // the name during the copy this gives EEXIST, and the temporary file is removed below.
        err = renameNoReplace(temp, target);
    }
    if (err) {
        ::unlink(temp.constData());
        return err;
    }
    syncFolder(folderOf(target));
    return 0;
}

// Opens a file that is to be copied; only plain files are.
int openSource(const QByteArray& path, Fd& fd, struct stat& st) {
    // The descriptor goes into the caller's Fd, which closes it on every path, the refusal of a
    // folder included.
    fd.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd.fd < 0)
        return errno;
    // Asks the open descriptor, not the path, so type, mode and times belong to the very file
    // whose content is copied.
    if (::fstat(fd.fd, &st) != 0)
        return errno;
    return S_ISREG(st.st_mode) ? 0 : EISDIR;
}

QString causeText(int err, const QString& source, const QString& target) {
    // ENOENT does not tell which side is missing, so the source and then the target's folder are
    // looked at. If both are there by now, the system's own text is used.
    if (err == ENOENT) {
        if (!QFileInfo::exists(source))
            return QStringLiteral("The file \"%1\" does not exist.").arg(source);
        const QString folder = extractFileDir(target, PathStyle::Posix);
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return QStringLiteral("The folder \"%1\" does not exist.").arg(folder);
    }
    return qt_error_string(err);
}

// The common end of the operations that take a new name: 0 is success, EEXIST becomes TargetExists
// and the rest Failed.
FileOpResult outcome(int err, const QString& what, const QString& source, const QString& target) {
    if (err == 0)
        return done();
    if (err == EEXIST)
        return targetTaken(target);
    return failed(what, causeText(err, source, target));
}

} // namespace

FileOpResult moveFile(const QString& source, const QString& target) {
    const QString what = QStringLiteral("Could not move \"%1\" to \"%2\".").arg(source, target);
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    beforePublish(target);
    int err = renameNoReplace(from, to);
    // The folder is listed only after EEXIST, so an ordinary move does not pay for it. If the
    // spelling is not the only difference, EEXIST stands and the target is reported as taken.
    if (err == EEXIST && isCaseOnlyRename(source, target))
        err = renameCaseOnly(from, to);
    // Any result but EXDEV is final, success included. EXDEV means that the names lie on different
    // file systems, where only a copy can help.
    if (err != EXDEV)
        return outcome(err, what, source, target);

    Fd in;
    struct stat st {};
    err = openSource(from, in, st);
    if (!err)
        err = copyAndPublish(in.fd, st, to, target);
    if (err)
        return outcome(err, what, source, target);
    // The copy is complete and synced; only now may the source go. A source
    // that someone else removed meanwhile leaves the move done.
    if (publishedHook())
        publishedHook()(target);
    // ENOENT counts as success. errno is saved at once, since removing the copy may change it.
    if (::unlink(from.constData()) != 0 && errno != ENOENT) {
        err = errno;
        ::unlink(to.constData());
        return outcome(err, what, source, target);
    }
    return done();
}

FileOpResult copyFile(const QString& source, const QString& target) {
    const QString what = QStringLiteral("Could not copy \"%1\" to \"%2\".").arg(source, target);
    const QByteArray to = QFile::encodeName(target);
    struct stat st {};
    // Spares copying a large file only to find the name taken.
    if (::lstat(to.constData(), &st) == 0)
        return targetTaken(target);
    Fd in;
    int err = openSource(QFile::encodeName(source), in, st);
    if (!err)
        err = copyAndPublish(in.fd, st, to, target);
    return outcome(err, what, source, target);
}

FileOpResult deleteFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return done();
    // Saved before the message is built, as the string code may allocate and change errno.
    const int err = errno;
    return failed(QStringLiteral("Could not delete \"%1\".").arg(path), qt_error_string(err));
}

FileOpResult makeFolder(const QString& path) {
    // Makes one level only, so the parent must exist. The umask narrows the mode: with 022, 0777
    // becomes 0755. A folder that exists already is reported as Failed, not as TargetExists.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return done();
    const int err = errno;
    return failed(QStringLiteral("Could not make the folder \"%1\".").arg(path),
                  qt_error_string(err));
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
    struct stat st {};
    // A symbolic link has an identity of its own here, and a folder has none.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

std::optional<FileAttributes> fileAttributes(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return std::nullopt;
    FileAttributes a;
    // access answers for this process, so a file with write bits on a read-only mount is read-only
    // too. Unlike the lstat above, it follows a link.
    a.readOnly = ::access(native.constData(), W_OK) != 0;
    // Hidden means a leading dot in the name, the Unix convention; the system attribute has no
    // counterpart and keeps its default.
    a.hidden = extractFileName(path, PathStyle::Posix).startsWith(u'.');
    return a;
}

QString temporaryNameBeside(const QString& path) {
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        QByteArray tail(6, '\0');
        // sizeof letters counts the closing NUL, so one is taken off to leave the 62 usable
        // characters, indexes 0 to 61.
        for (char& c : tail)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const QByteArray name = folderOf(QFile::encodeName(path)) + ".korvane-" +
                                QByteArray::number(::getpid()) + "-" + tail;
        struct stat st {};
        // A failed lstat is taken as a free name. That holds only for this moment, which is why
        // writeNewFile creates the file with O_EXCL.
        if (::lstat(name.constData(), &st) != 0)
            return QFile::decodeName(name);
    }
}

FileOpResult writeNewFile(const QString& temp, const QByteArray& bytes, const QString& like) {
    const QString what = QStringLiteral("Could not write \"%1\".").arg(like);
    const QByteArray name = QFile::encodeName(temp);
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(like).constData(), &st) == 0 ? st.st_mode & 0777
                                                                               : 0666;
    // Starts as 0600, so nobody else can open the file while it is being filled; the final mode is
    // set after writing.
    Fd out{::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    // Returns before the cleanup below, so a file that already had this name is not unlinked.
    if (out.fd < 0)
        return outcome(errno, what, temp, temp);
    int err = writeAll(out.fd, bytes.constData(), bytes.size());
    // The umask applies to a new file, not to the one it stands in for.
    if (!err && ::fchmod(out.fd, mode) != 0 && !isUnsupported(errno))
        err = errno;
    if (!err && ::fsync(out.fd) != 0)
        err = errno;
    if (!err && ::close(out.release()) != 0)
        err = errno;
    if (err) {
        ::unlink(name.constData());
        return failed(what, qt_error_string(err));
    }
    return done();
}

FileOpResult replaceFile(const QString& source, const QString& target) {
    const QString what = QStringLiteral("Could not write \"%1\".").arg(target);
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    beforePublish(target);
    // A rename swaps the target in one step: other programs see the old file or the new one, never
    // half of either.
    if (::rename(from.constData(), to.constData()) == 0) {
        syncFolder(folderOf(to));
        return done();
    }
    if (errno != EXDEV)
        return failed(what, qt_error_string(errno));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(what, in.errorString());
    // A rename cannot cross file systems, so the bytes first go into a new file beside the target.
    // Until the second rename the old target stays whole, and a failure before it leaves the
    // source in place.
    const QString temp = temporaryNameBeside(target);
    FileOpResult written = writeNewFile(temp, in.readAll(), target);
    if (!written.ok())
        return written;
    if (::rename(QFile::encodeName(temp).constData(), to.constData()) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(temp).constData());
        return failed(what, qt_error_string(err));
    }
    syncFolder(folderOf(to));
    ::unlink(from.constData());
    return done();
}

FileOpResult keepFile(const QString& path, const QString& kept) {
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(kept);
    // Needs no copying, and since replaceFile renames a new file over path, the old bytes stay
    // under kept. Writing into path directly would change both.
    if (::link(from.constData(), to.constData()) == 0) {
        syncFolder(folderOf(to));
        return done();
    }
    if (errno == EEXIST)
        return targetTaken(kept);
    // Reached when the link fails for a reason other than a taken name, such as another file
    // system or one without hard links. copyFile checks the name again itself.
    return copyFile(path, kept);
}

void refuseNoReplaceRenamesForTests(bool refuse) {
    noReplaceRefusedForTests() = refuse;
}

#endif
