#include "platform/jpegdecode.h"

#include "common/byteorder.h"

#include "platform/picturesink.h"
#include "platform/picturebuffer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {



int orientationFromTiff(const uchar* tiff, qint64 size) {
    if (size < 8)
        return 1;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    if (read16(tiff + 2, big) != 42)
        return 1;
    const qint64 ifd = read32(tiff + 4, big);
    if (ifd < 8 || ifd + 2 > size)
        return 1;
    const int entries = read16(tiff + ifd, big);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        if (entry + 12 > size)
            break;
        if (read16(tiff + entry, big) != 0x0112)
            continue;
        const int type = read16(tiff + entry + 2, big);
        int value = 0;
        if (type == 3) // SHORT, stored in the first two value bytes
            value = read16(tiff + entry + 8, big);
        else if (type == 4)
            value = int(read32(tiff + entry + 8, big));
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// Caps a claim before anything is allocated for it.
bool withinCap(int width, int height) {
    return width > 0 && height > 0 && qint64(width) * height <= kDecoderMaxPixels;
}

} // namespace

bool looksLikeJpeg(const uchar* data, qint64 size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

int jpegExifOrientation(const uchar* data, qint64 size) {
    qint64 pos = 2;
    // Markers before the first scan; EXIF sits among them.
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return 1;
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        const qint64 length = read16(data + pos + 2, true);
        if (length < 2 || pos + 2 + length > size)
            return 1;
        const uchar* body = data + pos + 4;
        const qint64 bodySize = length - 2;
        if (marker == 0xE1 && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
            return orientationFromTiff(body + 6, bodySize - 6);
        pos += 2 + length;
    }
    return 1;
}

QSize jpegHeaderSize(const uchar* data, qint64 size) {
    if (!looksLikeJpeg(data, size))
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
        if (marker == 0xDA || marker == 0xD9)
            return {};
        const qint64 length = read16(data + pos + 2, true);
        if (length < 2)
            return {};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                           marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || pos + 9 > size)
                return {};
            const int h = read16(data + pos + 5, true);
            const int w = read16(data + pos + 7, true);
            if (!withinCap(w, h))
                return {};
            return jpegExifOrientation(data, size) >= 5 ? QSize(h, w) : QSize(w, h);
        }
        pos += 2 + length;
    }
    return {};
}

namespace {

struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;
    // Where the data broke off: the scan and the rows of blocks read whole.
    int brokenScan = 0;
    int brokenImcuRows = 0;
    jpeg_progress_mgr progress{};
};

void onJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// libjpeg reports a cut-off file only as a warning and goes on with grey;
// other warnings (stray bytes between markers) leave a whole picture.
void onJpegMessage(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (level < 0 && !errors->damaged && cinfo->is_decompressor &&
        (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        errors->damaged = true;
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        errors->brokenScan = d->input_scan_number;
        errors->brokenImcuRows = int(d->input_iMCU_row);
        // Smoothing guesses a block's detail from its neighbours; those below
        // the break are grey and would tint the last rows that came. Read
        // when the output starts, after the scans.
        if (errors->brokenScan <= 1)
            d->do_block_smoothing = FALSE;
    }
}

// The output rows a damaged file gave whole: those above the row of blocks
// it broke off in; every row once its first scan was whole, as the later
// scans of a progressive file only add detail.
int rowsDecoded(j_decompress_ptr cinfo, const JpegErrors& errors) {
    const int h = int(cinfo->output_height);
    if (!errors.damaged || (jpeg_has_multiple_scans(cinfo) && errors.brokenScan > 1))
        return h;
    const qint64 sourceRows = qint64(errors.brokenImcuRows) * cinfo->max_v_samp_factor * DCTSIZE;
    int rows = int(std::min<qint64>(h, sourceRows * h / std::max(1u, cinfo->image_height)));
    // Colour at half height is blended with the row below for the last row.
    for (int c = 0; c < cinfo->num_components; ++c)
        if (cinfo->comp_info[c].v_samp_factor < cinfo->max_v_samp_factor) {
            --rows;
            break;
        }
    return rows;
}

// Encoders write a few dozen scans at most; thousands of them (each a pass
// over the whole picture) only burn time.
constexpr int kMaxScans = 100;

// libjpeg's own working memory, beside the picture: progressive files need
// whole-picture coefficient buffers of 3 to 6 bytes a pixel, so they fit up
// to 85 megapixels (170 with the usual halved colour); baseline files need a
// few MB.
constexpr long kMaxWorkMemory = 512L * 1024 * 1024;

// Called between the units of work while the scans are read in: stops a
// file with too many scans. A cut-off one ends at once by itself: libjpeg
// reads on as if its end had come.
void onJpegProgress(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        std::longjmp(errors->jump, 1);
}

// Rows decoded before a turned picture's strip is put in place: taller strips
// write longer runs into each destination row, which is what costs.
constexpr int kStripRows = 128;

// Puts a strip of decoded rows (source rows y0..y0+rows-1 of a w x h picture)
// where the EXIF orientation wants them.
void placeStrip(JSAMPARRAY strip, int rows, int y0, int orientation, int w, int h, uchar* bits,
                qsizetype bpl) {
    auto line = [&](int y) { return reinterpret_cast<quint32*>(bits + y * bpl); };
    auto src = [&](int r) { return reinterpret_cast<const quint32*>(strip[r]); };
    if (orientation <= 4) { // rows stay rows, maybe mirrored, maybe from the bottom
        const bool mirror = orientation == 2 || orientation == 3;
        const bool flip = orientation == 3 || orientation == 4;
        for (int r = 0; r < rows; ++r) {
            quint32* d = line(flip ? h - 1 - (y0 + r) : y0 + r);
            const quint32* s = src(r);
            if (mirror)
                std::reverse_copy(s, s + w, d);
            else
                std::copy(s, s + w, d);
        }
        return;
    }
    // Columns become rows: each source column lands as a short run of
    // neighbouring pixels in one destination row.
    const bool fromRight = orientation == 7 || orientation == 8;  // destination row w-1-x
    const bool fromBottom = orientation == 6 || orientation == 7; // destination column h-1-y
    const quint32* s[kStripRows];
    for (int r = 0; r < rows; ++r)
        s[r] = src(r);
    for (int x = 0; x < w; ++x) {
        quint32* d = line(fromRight ? w - 1 - x : x);
        if (fromBottom) {
            quint32* at = d + (h - 1 - y0);
            for (int r = 0; r < rows; ++r)
                at[-r] = s[r][x];
        } else {
            quint32* at = d + y0;
            for (int r = 0; r < rows; ++r)
                at[r] = s[r][x];
        }
    }
}

// libjpeg reduces by 1/2, 1/4 and 1/8 within its inverse DCT, which makes
// the decode itself faster; the eighths to decode at for need, in the file's
// own orientation (libjpeg rounds the reduced size up).
unsigned int reducedEighths(unsigned int width, unsigned int height, QSize need) {
    if (!need.isValid() || need.isEmpty())
        return 8;
    unsigned int eighths = 8;
    while (eighths > 1) {
        const unsigned int half = eighths / 2;
        if ((width * half + 7) / 8 < unsigned(need.width()) ||
            (height * half + 7) / 8 < unsigned(need.height()))
            break;
        eighths = half;
    }
    return eighths;
}

// Everything between setjmp and a possible longjmp lives in libjpeg's pools
// or in the caller's frame, so an error skips no destructor.
bool decodeInto(j_decompress_ptr cinfo, JpegErrors* errors, const uchar* data, qint64 size,
                int orientation, QSize need, QImage* out, bool* handled, PictureSink* sink) {
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(cinfo);
    // Beyond this libjpeg wants a backing store, which it has none of: an error.
    cinfo->mem->max_memory_to_use = kMaxWorkMemory;
    errors->progress.progress_monitor = onJpegProgress;
    cinfo->progress = &errors->progress;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    // Qt's reader knows the Adobe inverted-CMYK convention; leave those to it.
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        return false;
    *handled = true;
    if (!withinCap(int(cinfo->image_width), int(cinfo->image_height)))
        return false;
    cinfo->out_color_space =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    cinfo->scale_num = reducedEighths(cinfo->image_width, cinfo->image_height,
                                      orientation >= 5 ? need.transposed() : need);
    cinfo->scale_denom = 8;
    jpeg_start_decompress(cinfo);
    const int w = int(cinfo->output_width), h = int(cinfo->output_height);
    const bool turned = orientation >= 5;
    *out = newPictureBuffer(turned ? h : w, turned ? w : h, QImage::Format_RGB32);
    if (out->isNull())
        return false;
    // Taken before the buffer is shared: a writing call on a shared image
    // would copy it.
    uchar* const bits = out->bits();
    const qsizetype bpl = out->bytesPerLine();
    if (sink)
        sink->begin(*out);
    // A progressive file is read whole before its first row: its damage is
    // known now, and the rows it gave are read out all the same.
    const auto more = [&] { return int(cinfo->output_scanline) < rowsDecoded(cinfo, *errors); };
    if (orientation == 1) {
        JSAMPROW rows[16];
        while (more()) {
            const int y = int(cinfo->output_scanline);
            const int n = std::min(16, h - y);
            for (int r = 0; r < n; ++r)
                rows[r] = bits + (y + r) * bpl;
            jpeg_read_scanlines(cinfo, rows, JDIMENSION(n));
            if (sink) {
                if (sink->abandoned())
                    return false;
                if (!errors->damaged)
                    sink->rowsDone(int(cinfo->output_scanline));
            }
        }
    } else {
        JSAMPARRAY strip = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                       JPOOL_IMAGE, JDIMENSION(w) * 4, kStripRows);
        while (more()) {
            const int y0 = int(cinfo->output_scanline);
            int rows = 0;
            while (rows < kStripRows && cinfo->output_scanline < cinfo->output_height)
                rows +=
                    int(jpeg_read_scanlines(cinfo, strip + rows, JDIMENSION(kStripRows - rows)));
            placeStrip(strip, rows, y0, orientation, w, h, bits, bpl);
            // Turned pictures fill whole columns: no row is final before the end.
            if (sink && sink->abandoned())
                return false;
        }
    }
    if (!errors->damaged) {
        jpeg_finish_decompress(cinfo);
        if (!errors->damaged)
            return true;
    }
    // Damaged: what came before the break is shown, grey below it.
    const int decoded = rowsDecoded(cinfo, *errors);
    if (decoded <= 0)
        return false;
    if (orientation == 1) {
        fillMissingRows(bits, bpl, w, decoded, h);
    } else {
        JSAMPARRAY grey = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                      JPOOL_IMAGE, JDIMENSION(w) * 4, kStripRows);
        for (int r = 0; r < kStripRows; ++r)
            fillMissingRows(grey[r], 0, w, 0, 1);
        for (int y = decoded; y < h; y += kStripRows)
            placeStrip(grey, std::min(kStripRows, h - y), y, orientation, w, h, bits, bpl);
    }
    if (sink) {
        sink->rowsDone(out->height());
        sink->damaged(decoded, h);
    }
    return true;
}

} // namespace

QImage decodeJpeg(const uchar* data, qint64 size, bool* handled, PictureSink* sink) {
    return decodeJpegFor(data, size, handled, sink, QSize());
}

QImage decodeJpegFor(const uchar* data, qint64 size, bool* handled, PictureSink* sink, QSize need) {
    *handled = false;
    if (!looksLikeJpeg(data, size) || quint64(size) > std::numeric_limits<unsigned long>::max())
        return {};
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onJpegError;
    errors.pub.emit_message = onJpegMessage;
    QImage image;
    bool ok = false;
    try {
        ok = decodeInto(&cinfo, &errors, data, size, jpegExifOrientation(data, size), need,
                        &image, handled, sink);
    } catch (...) {
        // Thrown by the sink (out of memory): libjpeg's pools still go.
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    jpeg_destroy_decompress(&cinfo);
    return ok ? image : QImage();
}
