#include "platform/picturebuffer.h"

#ifdef Q_OS_LINUX
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

struct Mapping {
    void* start;
    std::size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->start, mapping->length);
    delete mapping;
}

// Aligned to a huge page, or nullptr. A tail short of a whole huge page
// stays in ordinary pages, so a picture costs no memory it does not use.
Mapping* mapAligned(std::size_t bytes) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t length = (bytes + page - 1) / page * page;
    const std::size_t padded = length + kHugePage;
    void* raw = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (at + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > at)
        ::munmap(raw, aligned - at);
    if (const std::size_t tail = at + padded - (aligned + length))
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    return new Mapping{reinterpret_cast<void*>(aligned), length};
}

} // namespace
#endif

QImage newPictureBuffer(int width, int height, QImage::Format format) {
#ifdef Q_OS_LINUX
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width > 0 && height > 0 && depth == 32) {
        const qsizetype bytesPerLine = qsizetype(width) * 4;
        const auto bytes = std::size_t(bytesPerLine) * std::size_t(height);
        if (bytes >= 2 * kHugePage) {
            if (Mapping* mapping = mapAligned(bytes)) {
                // A hint; the pages still come as the rows are written, so the
                // first rows are not held up by mapping the whole picture.
                ::madvise(mapping->start, mapping->length, MADV_HUGEPAGE);
                QImage image(static_cast<uchar*>(mapping->start), width, height, bytesPerLine,
                             format, unmap, mapping);
                if (!image.isNull())
                    return image;
                unmap(mapping);
            }
        }
    }
#endif
    return QImage(width, height, format);
}
