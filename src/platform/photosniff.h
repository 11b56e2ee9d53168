#pragma once

#include <QtGlobal>
#include <cstring>

// The formats whose decoders live in the decoder module, told by their first
// bytes alone. Inline: the dispatch asks before the decoders' libraries are
// loaded, the decoders ask again.

// Classic or big TIFF, either byte order.
inline bool looksLikeTiff(const uchar* data, qint64 size) {
    return size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0 ||
                         std::memcmp(data, "II+\0", 4) == 0 || std::memcmp(data, "MM\0+", 4) == 0);
}

inline bool looksLikeWebp(const uchar* data, qint64 size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

inline bool looksLikeGif(const uchar* data, qint64 size) {
    return size >= 3 && std::memcmp(data, "GIF", 3) == 0;
}

// A GIF's data sub-blocks from pos: where they end, or -1 when the data does.
inline qint64 skipSubBlocks(const uchar* data, qint64 size, qint64 pos) {
    while (pos < size) {
        const int length = data[pos];
        pos += 1 + length;
        if (length == 0)
            return pos;
    }
    return -1;
}

// An ISO media file whose brands name a HEIF still picture or AVIF.
inline bool looksLikeHeif(const uchar* data, qint64 size) {
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    const qint64 boxSize = qint64(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    const qint64 end = qMin(size, boxSize);
    // The major brand, then the compatible ones after the minor version.
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                         "mif1", "msf1", "mif2", "avif", "avis"};
    for (qint64 at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
        for (const char* brand : brands)
            if (std::memcmp(data + at, brand, 4) == 0)
                return true;
    return false;
}

// A JPEG XL code stream, bare or in its container.
inline bool looksLikeJxl(const uchar* data, qint64 size) {
    static const uchar container[] = {0, 0, 0, 0x0c, 'J', 'X', 'L', ' ', 0x0d, 0x0a, 0x87, 0x0a};
    if (size >= 2 && data[0] == 0xff && data[1] == 0x0a)
        return true;
    return size >= qint64(sizeof container) && std::memcmp(data, container, sizeof container) == 0;
}

// Signatures of the containers camera makers use: TIFF (most of them), ORF,
// RW2, RAF and CR3. Worth handing to LibRaw only when this holds.
inline bool mayBeRaw(const uchar* data, qint64 size) {
    if (size < 16)
        return false;
    auto starts = [&](const char* sig, int length, int at = 0) {
        return std::memcmp(data + at, sig, size_t(length)) == 0;
    };
    return starts("II*\0", 4) || starts("MM\0*", 4) || starts("IIRO", 4) || starts("IIRS", 4) ||
           starts("IIU\0", 4) || starts("FUJIFILM", 8) || starts("ftypcrx ", 8, 4);
}
