#pragma once

#include "platform/picturesink.h"

#include <QIODevice>
#include <QtGlobal>
#include <cstring>
#include <vector>

// Buffered reading for the picture readers: the device is read in large
// chunks so that the decoding loops never call into the device per pixel.
class ChunkReader {
public:
    explicit ChunkReader(QIODevice* device, qint64 chunk = 1 << 20)
        : m_device(device), m_chunk(chunk) {}
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The next n bytes, or nullptr when the device ends first.
    const uchar* take(qint64 n) {
        if (m_end - m_pos < n && !refill(n))
            return nullptr;
        const uchar* p = data() + m_pos;
        m_pos += n;
        return p;
    }

    // What is buffered already (refilling when nothing is), or nullptr at
    // the end; advance() then consumes from it.
    const uchar* buffered(qint64* n) {
        if (m_pos == m_end && !refill(1))
            return nullptr;
        *n = m_end - m_pos;
        return data() + m_pos;
    }
    void advance(qint64 n) { m_pos += n; }

    // The next byte, or -1 at the end.
    int byte() {
        if (m_pos == m_end && !refill(1))
            return -1;
        return data()[m_pos++];
    }

    // The last keep bytes of the device, looking no further than limit bytes
    // ahead so that an endless stream cannot hold us; empty past the limit.
    QByteArray tail(qint64 keep, qint64 limit) {
        QByteArray out;
        qint64 scanned = 0;
        for (;;) {
            out.append(reinterpret_cast<const char*>(data() + m_pos), m_end - m_pos);
            scanned += m_end - m_pos;
            m_pos = m_end;
            if (scanned > limit)
                return {};
            if (out.size() > keep)
                out = out.right(keep);
            if (!refill(1))
                return out;
        }
    }

private:
    const uchar* data() const { return m_buf.data(); }

    bool refill(qint64 n) {
        const qint64 have = m_end - m_pos;
        if (have > 0 && m_pos > 0)
            std::memmove(m_buf.data(), m_buf.data() + m_pos, size_t(have));
        m_pos = 0;
        m_end = have;
        const qint64 want = qMax(n, m_chunk);
        if (qint64(m_buf.size()) < want)
            m_buf.resize(size_t(want));
        while (m_end < n) {
            const qint64 got = m_device->read(reinterpret_cast<char*>(m_buf.data()) + m_end,
                                              qint64(m_buf.size()) - m_end);
            if (got <= 0)
                return false;
            m_end += got;
        }
        return true;
    }

    QIODevice* m_device;
    qint64 m_chunk;
    std::vector<uchar> m_buf;
    qint64 m_pos = 0;
    qint64 m_end = 0;
};

namespace readerlimits {
// The decoder's cap on what a header may claim.
constexpr qint64 maxPixels = kDecoderMaxPixels;
constexpr qint64 maxSide = 65535;

inline bool sizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
           width * height <= maxPixels;
}
} // namespace readerlimits
