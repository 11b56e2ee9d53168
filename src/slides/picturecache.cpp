#include "slides/picturecache.h"

#include "platform/decoder.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

PictureCache::PictureCache(int maxEntries, qint64 maxBytes)
    : m_maxEntries(maxEntries), m_maxBytes(maxBytes) {}

// Running decodes finish on their own and drop their result; nothing they
// touch belongs to the cache.
PictureCache::~PictureCache() = default;

QImage PictureCache::decodeForDisplay(const QString& path) {
    QImage image = NViewLibLoad(path, 0);
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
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

void PictureCache::prefetch(const QString& path) {
    const Key key = keyOf(path);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key.path != path)
            continue;
        if (it->key == key) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return;
        }
        m_entries.erase(it);
        break;
    }
    m_entries.push_front({key, QtConcurrent::run(&PictureCache::decodeForDisplay, path)});
    trim();
}

QImage PictureCache::take(const QString& path) {
    const Key key = keyOf(path);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key.path != path)
            continue;
        if (it->key == key) {
            m_lastServed = it->future.isFinished() ? Served::Cached : Served::Waited;
            QImage image = it->future.result();
            m_entries.splice(m_entries.begin(), m_entries, it);
            trim();
            return image;
        }
        // The file changed since it was decoded ahead.
        m_entries.erase(it);
        break;
    }
    m_lastServed = Served::Decoded;
    QImage image = decodeForDisplay(path);
    m_entries.push_front({key, QtFuture::makeReadyFuture(image)});
    trim();
    return image;
}

void PictureCache::rename(const QString& oldPath, const QString& newPath) {
    forget(newPath);
    for (Entry& e : m_entries)
        if (e.key.path == oldPath)
            e.key.path = newPath;
}

void PictureCache::forget(const QString& path) {
    m_entries.remove_if([&](const Entry& e) { return e.key.path == path; });
}

bool PictureCache::isReady(const QString& path) const {
    const Key key = keyOf(path);
    for (const Entry& e : m_entries)
        if (e.key == key)
            return e.future.isFinished();
    return false;
}

void PictureCache::trim() {
    while (int(m_entries.size()) > m_maxEntries)
        m_entries.pop_back();
    qint64 bytes = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->future.isFinished()) {
            const qint64 b = it->future.result().sizeInBytes();
            // The newest entry always stays, however large.
            if (it != m_entries.begin() && bytes + b > m_maxBytes) {
                it = m_entries.erase(it);
                continue;
            }
            bytes += b;
        }
        ++it;
    }
}
