#include "slides/picturecache.h"

#include "common/workers.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

qint64 pixelBytes(QSize size) {
    return size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
}

bool displayed(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// The decoder's picture, and beside it the copy decodeForDisplay makes when
// its form is another; a form the header does not tell counts as large as
// the displayed one.
qint64 footprintBytes(const DecodeFootprint& footprint) {
    const QSize size = footprint.size;
    if (!size.isValid())
        return 0;
    const qint64 shown = pixelBytes(size);
    qint64 decoded = shown;
    if (footprint.format != QImage::Format_Invalid) {
        const qint64 bits = QImage::toPixelFormat(footprint.format).bitsPerPixel();
        decoded = (qint64(size.width()) * bits + 31) / 32 * 4 * size.height();
    }
    return footprint.workBytes + decoded + (displayed(footprint.format) ? 0 : shown);
}

// The decode of the picture a window is about to show goes before reading
// ahead.
constexpr int kShowPriority = 1;
constexpr int kAheadPriority = 0;

} // namespace

DecodedPicture::DecodedPicture(QString path, QSize headerSize, QSize need, qint64 decodeBytes)
    : m_path(std::move(path)), m_headerSize(headerSize), m_need(need),
      m_decodeBytes(decodeBytes >= 0 ? decodeBytes : pixelBytes(headerSize)) {}

namespace {

bool covers(QSize have, QSize need) {
    return have.width() >= need.width() && have.height() >= need.height();
}

} // namespace

QSize DecodedPicture::size() const {
    if (!finished())
        return m_headerSize.isValid() ? m_headerSize : QSize(0, 0);
    const QSize pixels = result().size();
    // Fewer pixels than the header's, asked for: the header tells the real
    // size. Otherwise a header that promised another size was wrong.
    const bool reduced = m_need.isValid() && m_headerSize.isValid() && !pixels.isEmpty() &&
                         pixels != m_headerSize && covers(m_headerSize, pixels);
    return reduced ? m_headerSize : pixels;
}

QSize DecodedPicture::pixelSize() const {
    QMutexLocker lock(&m_mutex);
    if (m_finished.load(std::memory_order_relaxed))
        return m_result.size();
    if (!m_buffer.isNull())
        return m_buffer.size();
    return m_headerSize.isValid() ? m_headerSize : QSize(0, 0);
}

bool DecodedPicture::serves(QSize need) const {
    if (finished()) {
        const QSize pixels = result().size();
        // A picture that did not decode is not decoded again for another size.
        return pixels.isEmpty() || pixels == size() || (need.isValid() && covers(pixels, need));
    }
    return !m_need.isValid() || (need.isValid() && covers(m_need, need));
}

QImage DecodedPicture::result() const {
    QMutexLocker lock(&m_mutex);
    return m_result;
}

QImage DecodedPicture::publishedRows() const {
    const int rows = m_rows.load(std::memory_order_acquire);
    QImage buffer;
    {
        QMutexLocker lock(&m_mutex);
        buffer = m_finished.load(std::memory_order_relaxed) ? m_result : m_buffer;
    }
    if (rows <= 0 || buffer.isNull())
        return {};
    if (rows >= buffer.height())
        return buffer;
    // The rows stay valid while the view paints, whatever the decoder does
    // with its buffer meanwhile.
    auto* keep = new QImage(buffer);
    return QImage(
        keep->constBits(), keep->width(), rows, keep->bytesPerLine(), keep->format(),
        [](void* info) { delete static_cast<QImage*>(info); }, keep);
}

QImage DecodedPicture::preview() const {
    QMutexLocker lock(&m_mutex);
    return m_finished.load(std::memory_order_relaxed) ? QImage() : m_preview;
}

std::vector<QRect> DecodedPicture::regionsDone(size_t first) const {
    QMutexLocker lock(&m_mutex);
    if (m_finished.load(std::memory_order_relaxed) || first >= m_regions.size())
        return {};
    return std::vector<QRect>(m_regions.begin() + qsizetype(first), m_regions.end());
}

QImage DecodedPicture::buffer() const {
    QMutexLocker lock(&m_mutex);
    return m_finished.load(std::memory_order_relaxed) ? m_result : m_buffer;
}

void DecodedPicture::preview(const QImage& picture) {
    QMutexLocker lock(&m_mutex);
    m_preview = picture;
    m_progress.fetch_add(1, std::memory_order_release);
}

void DecodedPicture::regionDone(const QRect& rect) {
    QMutexLocker lock(&m_mutex);
    m_regions.push_back(rect);
    m_progress.fetch_add(1, std::memory_order_release);
}

qint64 DecodedPicture::bytes() const {
    return finished() ? result().sizeInBytes() : m_decodeBytes;
}

void DecodedPicture::watch(const void* watcher, std::function<void()> wake) const {
    QMutexLocker lock(&m_mutex);
    if (m_finished.load(std::memory_order_relaxed))
        wake();
    else
        m_watchers.emplace_back(watcher, std::move(wake));
}

void DecodedPicture::unwatch(const void* watcher) const {
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_watchers, [watcher](const auto& w) { return w.first == watcher; });
}

void DecodedPicture::begin(const QImage& buffer) {
    QMutexLocker lock(&m_mutex);
    m_buffer = buffer;
}

void DecodedPicture::rowsDone(int rows) {
    m_rows.store(rows, std::memory_order_release);
}

QString DecodedPicture::trouble() const {
    QMutexLocker lock(&m_mutex);
    return m_trouble;
}

void DecodedPicture::damaged(int decoded, int height) {
    m_damagedRows = decoded;
    m_damagedHeight = height;
}

void DecodedPicture::finish(const QImage& picture, const QString& trouble) {
    // The buffer goes only together with the flag that points readers at the
    // result: a paint in between would find neither and show nothing.
    QMutexLocker lock(&m_mutex);
    m_result = picture;
    m_trouble = trouble;
    m_rows.store(picture.height(), std::memory_order_release);
    m_finished.store(true, std::memory_order_release);
    m_buffer = QImage();
    m_preview = QImage();
    m_regions = {};
    // Under the lock, so a watcher that has stopped is never called.
    for (const auto& [watcher, wake] : std::exchange(m_watchers, {}))
        wake();
}

namespace {

// In the rows the picture has, as its caption tells its size; a picture
// decoded reduced or turned counts its rows otherwise: a share then.
QString troubleOf(const QString& path, const QImage& picture, QSize header, int decoded,
                  int height) {
    if (picture.isNull()) {
        const QString file = pictureFileTrouble(path);
        if (!file.isEmpty())
            return file;
        // The header told a size, but not one row came.
        return header.isValid() ? QStringLiteral("damaged: nothing decoded")
                                : QStringLiteral("not a picture");
    }
    if (decoded < 0 || height <= 0)
        return {};
    if (decoded >= height)
        return QStringLiteral("damaged: fine detail missing");
    if (height == picture.height() && (!header.isValid() || header == picture.size()))
        return QStringLiteral("damaged: %1 of %2 rows decoded").arg(decoded).arg(height);
    return QStringLiteral("damaged: %1% of the rows decoded").arg(qint64(decoded) * 100 / height);
}

} // namespace

void DecodedPicture::decode() noexcept {
    QImage picture;
    if (!abandoned())
        picture = PictureCache::decodeForDisplay(m_path, this, m_need);
    if (abandoned()) {
        finish(QImage());
        return;
    }
    QString trouble;
    try {
        trouble = troubleOf(m_path, picture, m_headerSize, m_damagedRows, m_damagedHeight);
    } catch (...) {
        // Out of memory for a few words: the picture goes without them.
    }
    finish(picture, trouble);
}


PictureCache::PictureCache(qint64 budgetBytes) : m_budget(budgetBytes) {}

// Dropping the handles abandons the decodes that nothing shows; running
// workers keep what they touch alive until they finish.
PictureCache::~PictureCache() = default;

PictureCache& PictureCache::shared() {
    static PictureCache cache;
    return cache;
}

qint64 PictureCache::defaultBudget() {
    // The rest of the program (libraries, windows, files being read) lives
    // within the same share.
    constexpr qint64 kRestOfProgram = qint64(128) << 20;
    return programBudget() - kRestOfProgram;
}

qint64 PictureCache::programBudget() {
    qint64 physical = 0;
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        physical = qint64(status.ullTotalPhys);
#else
    physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
#endif
    constexpr qint64 kMax = qint64(1) << 30;
    return physical > 0 ? qMin(kMax, physical / 4) : kMax / 4;
}

QImage PictureCache::decodeForDisplay(const QString& path, PictureSink* sink, QSize need) noexcept {
    // Out of memory, or anything else a reader throws, is no picture: it must
    // not end the program from a worker or a queued call.
    try {
        QImage image = NViewLibLoad(path, 0, sink, need);
        switch (image.format()) {
        case QImage::Format_Invalid:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return image;
        default:
            return image.convertToFormat(image.hasAlphaChannel()
                                             ? QImage::Format_ARGB32_Premultiplied
                                             : QImage::Format_RGB32);
        }
    } catch (...) {
        return {};
    }
}

PictureCache::Key PictureCache::keyOf(const QString& path) {
    const QFileInfo info(path);
    Key key;
    key.path = path;
    if (info.exists()) {
        key.size = info.size();
        key.modified = info.lastModified();
    }
    return key;
}

// The entry for path when it is current; a stale one (the file changed
// since) is dropped.
std::list<PictureCache::Entry>::iterator PictureCache::find(const QString& path) {
    const Key key = keyOf(path);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key.path != path)
            continue;
        if (it->key == key)
            return it;
        m_entries.erase(it);
        break;
    }
    return m_entries.end();
}

PictureHandle PictureCache::start(const QString& path, int priority, const NeedFor& needFor,
                                  const DecodeFootprint& footprint) {
    const QSize header = footprint.size;
    const QSize need = needFor && header.isValid() ? needFor(header) : QSize();
    auto job = std::make_shared<DecodedPicture>(path, header, need, footprintBytes(footprint));
    job->setPriority(priority);
    // The window side's handle: when the last one goes, the worker stops.
    PictureHandle handle(job.get(), [job](const DecodedPicture*) mutable {
        job->abandon();
        job.reset();
    });
    m_entries.push_front({keyOf(path), handle});
    startWorker([job] { job->decode(); }, priority);
    return handle;
}

void PictureCache::prefetch(const QString& path, const NeedFor& needFor) {
    const auto it = find(path);
    if (it != m_entries.end()) {
        m_entries.splice(m_entries.begin(), m_entries, it);
        return;
    }
    if (!QFileInfo(path).isFile())
        return;
    const DecodeFootprint footprint = pictureDecodeFootprint(path);
    if (pinnedBytes() + footprintBytes(footprint) > m_budget)
        return;
    start(path, kAheadPriority, needFor, footprint);
    trim();
}

PictureHandle PictureCache::take(const QString& path, const NeedFor& needFor) {
    auto it = find(path);
    // Too few pixels for this display: decoded again, and the reduced one
    // goes once no window holds it.
    const auto needOf = [&](const DecodedPicture& p) {
        return needFor && p.headerSize().isValid() ? needFor(p.headerSize()) : QSize();
    };
    if (it != m_entries.end() && !it->picture->serves(needOf(*it->picture))) {
        m_entries.erase(it);
        it = m_entries.end();
    }
    PictureHandle picture;
    if (it != m_entries.end()) {
        m_lastServed = it->picture->finished() ? Served::Cached : Served::Waited;
        it->picture->setPriority(kShowPriority);
        m_entries.splice(m_entries.begin(), m_entries, it);
        picture = it->picture;
    } else {
        m_lastServed = Served::Decoded;
        picture = start(path, kShowPriority, needFor, pictureDecodeFootprint(path));
    }
    trim();
    return picture;
}

bool PictureCache::isReady(const QString& path) const {
    const Key key = keyOf(path);
    for (const Entry& e : m_entries)
        if (e.key == key)
            return e.picture->finished();
    return false;
}

qint64 PictureCache::bytesHeld() const {
    qint64 bytes = 0;
    for (const Entry& e : m_entries)
        bytes += e.picture->bytes();
    return bytes;
}

qint64 PictureCache::shownBytes() const {
    qint64 bytes = 0;
    for (const Entry& e : m_entries)
        if (e.shown())
            bytes += e.picture->bytes();
    return bytes;
}

qint64 PictureCache::pinnedBytes() const {
    qint64 bytes = 0;
    for (const Entry& e : m_entries)
        if (e.shown() || !e.picture->finished())
            bytes += e.picture->bytes();
    return bytes;
}

void PictureCache::forget(const QString& path) {
    m_entries.remove_if([&](const Entry& e) { return e.key.path == path; });
}

void PictureCache::rename(const QString& oldPath, const QString& newPath) {
    forget(newPath);
    for (Entry& e : m_entries) {
        if (e.key.path != oldPath)
            continue;
        // An unfinished decode may still open the old name: decode afresh.
        if (e.picture->finished())
            e.key = keyOf(newPath);
        else
            e.key.path.clear();
    }
    m_entries.remove_if([](const Entry& e) { return e.key.path.isEmpty(); });
}

void PictureCache::clear() {
    m_entries.clear();
}

void PictureCache::trim() {
    qint64 total = bytesHeld();
    for (auto it = m_entries.end(); it != m_entries.begin();) {
        --it;
        if (total <= m_budget && int(m_entries.size()) <= kMaxEntries)
            break;
        if (!it->shown()) {
            total -= it->picture->bytes();
            it = m_entries.erase(it);
        }
    }
}
