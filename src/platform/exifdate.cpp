#include "platform/exifdate.h"

#include "common/byteorder.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The TIFF structure inside an EXIF block, of which `have` bytes are at
// hand and `declared` belong to it. An offset past `have` but inside the
// block asks for more; one past the block is damage.
class Tiff {
public:
    Tiff(const uchar* tiff, qint64 have, qint64 declared)
        : m_tiff(tiff), m_have(have), m_declared(declared) {}

    bool header() {
        if (!reach(0, 8))
            return false;
        if (m_tiff[0] == 'M' && m_tiff[1] == 'M')
            m_big = true;
        else if (m_tiff[0] == 'I' && m_tiff[1] == 'I')
            m_big = false;
        else
            return false;
        return read16(m_tiff + 2, m_big) == 42;
    }
    qint64 firstIfd() const { return read32(m_tiff + 4, m_big); }

    // The entry of tag in the directory at ifd; -1 when absent.
    qint64 find(qint64 ifd, int tag) {
        if (ifd < 8 || !reach(ifd, 2))
            return -1;
        const int count = read16(m_tiff + ifd, m_big);
        if (!reach(ifd + 2, qint64(count) * 12))
            return -1;
        for (int i = 0; i < count; ++i) {
            const qint64 entry = ifd + 2 + qint64(i) * 12;
            if (read16(m_tiff + entry, m_big) == tag)
                return entry;
        }
        return -1;
    }
    qint64 value32(qint64 entry) const { return read32(m_tiff + entry + 8, m_big); }

    // An ASCII entry's text up to its first NUL.
    QByteArray text(qint64 entry) {
        if (entry < 0 || read16(m_tiff + entry + 2, m_big) != 2)
            return {};
        const qint64 count = read32(m_tiff + entry + 4, m_big);
        if (count <= 0 || count > 64)
            return {};
        const qint64 at = count <= 4 ? entry + 8 : value32(entry);
        if (!reach(at, count))
            return {};
        const auto* p = reinterpret_cast<const char*>(m_tiff + at);
        return QByteArray(p, qsizetype(strnlen(p, size_t(count))));
    }

    // Bytes wanted from the TIFF start for the last refused reach; 0 when
    // none was refused for want of bytes.
    qint64 wanted() const { return m_wanted; }

private:
    bool reach(qint64 at, qint64 length) {
        if (at < 0 || length < 0 || at + length > m_declared)
            return false;
        if (at + length > m_have) {
            m_wanted = std::max(m_wanted, at + length);
            return false;
        }
        return true;
    }

    const uchar* m_tiff;
    qint64 m_have, m_declared;
    qint64 m_wanted = 0;
    bool m_big = false;
};

} // namespace

QDateTime exifDateTime(const QByteArray& dateTime, const QByteArray& subSeconds,
                       const QByteArray& offset) {
    if (dateTime.size() < 19)
        return {};
    const char* p = dateTime.constData();
    // "YYYY:MM:DD HH:MM:SS"; some writers put '-' between the date's parts.
    if ((p[4] != ':' && p[4] != '-') || (p[7] != ':' && p[7] != '-') || p[13] != ':' ||
        p[16] != ':')
        return {};
    const int year = digits(p, 4), month = digits(p + 5, 2), day = digits(p + 8, 2);
    const int hour = digits(p + 11, 2), minute = digits(p + 14, 2), second = digits(p + 17, 2);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (year <= 0 || !date.isValid() || !time.isValid())
        return {};
    int msec = 0;
    const QByteArray fraction = subSeconds.trimmed();
    for (int i = 0, scale = 100; i < fraction.size() && i < 3; ++i, scale /= 10) {
        if (fraction[i] < '0' || fraction[i] > '9') {
            msec = 0;
            break;
        }
        msec += (fraction[i] - '0') * scale;
    }
    const QDateTime local(date, time.addMSecs(msec));
    const QByteArray zone = offset.trimmed();
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const int h = digits(zone.constData() + 1, 2), m = digits(zone.constData() + 4, 2);
        if (h >= 0 && h <= 14 && m >= 0 && m < 60) {
            const int seconds = (zone[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
            return QDateTime(date, time.addMSecs(msec), Qt::OffsetFromUTC, seconds);
        }
    }
    return local;
}

QDateTime jpegCaptureTime(const uchar* data, qint64 size, qint64* more) {
    if (more)
        *more = 0;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return {};
    qint64 pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return {};
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9 || (marker >= 0xC0 && marker <= 0xCF &&
                                                 marker != 0xC4 && marker != 0xC8 &&
                                                 marker != 0xCC))
            return {}; // the picture itself: EXIF comes before it
        const qint64 length = read16(data + pos + 2, true);
        if (length < 2)
            return {};
        if (marker == 0xE1 && length >= 16) {
            // Its first bytes tell whether it is EXIF (XMP also lives in APP1).
            if (pos + 10 > size) {
                if (more)
                    *more = pos + 10;
                return {};
            }
            if (std::memcmp(data + pos + 4, "Exif\0\0", 6) == 0) {
                const qint64 start = pos + 10;
                Tiff tiff(data + start, size - start, length - 8);
                QDateTime when;
                if (tiff.header()) {
                    const qint64 exifPointer = tiff.find(tiff.firstIfd(), 0x8769);
                    if (exifPointer >= 0) {
                        const qint64 exif = tiff.value32(exifPointer);
                        const QByteArray original = tiff.text(tiff.find(exif, 0x9003));
                        const QByteArray subSeconds = tiff.text(tiff.find(exif, 0x9291));
                        const QByteArray offset = tiff.text(tiff.find(exif, 0x9011));
                        when = exifDateTime(original, subSeconds, offset);
                    }
                }
                if (tiff.wanted() > 0 && more)
                    *more = start + tiff.wanted();
                return tiff.wanted() > 0 ? QDateTime() : when;
            }
        }
        // A segment past what we have: ask for the next marker after it.
        if (pos + 2 + length + 4 > size) {
            if (more)
                *more = pos + 2 + length + 4;
            return {};
        }
        pos += 2 + length;
    }
    if (more && size >= 4)
        *more = pos + 4;
    return {};
}

namespace {

// Reads the date from a file opened at `at` (a folder, or AT_FDCWD).
JpegCaptureTime readAt(int at, const QByteArray& name) {
    JpegCaptureTime result;
    // Plain system calls: this runs for every file of a folder. Not blocking,
    // so a FIFO under a picture's name cannot hold the worker.
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return result;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        result.regular = true;
        result.size = qint64(st.st_size);
        result.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // Most cameras put the date within the first few kilobytes, before
        // the thumbnail; read on only as far as the block says it is.
        uchar first[4096];
        const qint64 have = ::pread(fd, first, sizeof first, 0);
        if (have >= 4) {
            result.jpeg = first[0] == 0xFF && first[1] == 0xD8 && first[2] == 0xFF;
            qint64 more = 0;
            result.captured = jpegCaptureTime(first, have, &more);
            // On only when the file went on past the first read, and only as
            // far as an EXIF block may reach (its length is 16 bits, other
            // segments may come first).
            if (result.jpeg && !result.captured.isValid() && more > have &&
                have == qint64(sizeof first)) {
                QByteArray buffer(reinterpret_cast<const char*>(first), qsizetype(have));
                qint64 got = have;
                for (int round = 0; round < 8 && more > got && more <= 256 * 1024; ++round) {
                    const qint64 want = std::max(more, got + 8192);
                    buffer.resize(qsizetype(want));
                    const qint64 n = ::pread(fd, buffer.data() + got, size_t(want - got), got);
                    if (n <= 0)
                        break;
                    got += n;
                    buffer.truncate(qsizetype(got));
                    result.captured = jpegCaptureTime(
                        reinterpret_cast<const uchar*>(buffer.constData()), got, &more);
                    if (result.captured.isValid() || got < want) // found, or the file ended
                        break;
                }
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

JpegCaptureTime readJpegCaptureTime(const QString& path) {
    return readAt(AT_FDCWD, QFile::encodeName(path));
}

FolderCaptureTimes::FolderCaptureTimes(const QString& folder)
    : m_folder(::open(QFile::encodeName(folder).constData(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderCaptureTimes::~FolderCaptureTimes() {
    if (m_folder >= 0)
        ::close(m_folder);
}

JpegCaptureTime FolderCaptureTimes::read(const QString& fileName) const {
    if (m_folder < 0)
        return {};
    return readAt(m_folder, QFile::encodeName(fileName));
}

JpegCaptureTime FolderCaptureTimes::stat(const QString& fileName) const {
    JpegCaptureTime result;
    struct stat st{};
    if (m_folder < 0 ||
        ::fstatat(m_folder, QFile::encodeName(fileName).constData(), &st, 0) != 0 ||
        !S_ISREG(st.st_mode))
        return result;
    result.regular = true;
    result.size = qint64(st.st_size);
    result.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return result;
}
