#include "slides/PictureView.h"

#include "common/launchclock.h"
#include "common/workers.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <mutex>

namespace {

// Formats the raster painter blends without converting each pixel.
QImage paintable(QImage image) {
    const QImage::Format want =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != want)
        image.convertTo(want);
    return image;
}

// A logical length over device pixels; a ratio such as 1.5 leaves products
// a hair off whole numbers, which must not round a side up or down.
int logicalFloor(int device, qreal ratio) {
    return int(std::floor(device / ratio + 1e-6));
}
int logicalCeil(int device, qreal ratio) {
    return int(std::ceil(device / ratio - 1e-6));
}

// Above decoding ahead, below the picture on show.
constexpr int kCopyPriority = 1;

} // namespace

// Shared by the view and the worker; the view leaves it when it no longer
// wants the copy, and the worker posts the result only to a view still there.
struct PictureView::CopyJob {
    QImage source;
    QSize size;
    std::mutex lock;
    PictureView* view = nullptr; // guarded by lock
    QImage result;               // guarded by lock
    bool started = false;        // user-interface thread only
};

QSize PictureView::logicalSizeFor(QSize device, qreal ratio) {
    if (!(ratio > 0.0))
        ratio = 1.0;
    return {logicalCeil(device.width(), ratio), logicalCeil(device.height(), ratio)};
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Rows come from a worker thread; looking at the published count is
    // cheap, and it keeps the worker from ever reaching into a widget.
    m_poll.setInterval(8);
    connect(&m_poll, &QTimer::timeout, this, &PictureView::poll);
}

PictureView::~PictureView() {
    dropCopyJob();
    hold(nullptr);
}

void PictureView::dropCopyJob() {
    if (!m_copyJob)
        return;
    std::lock_guard guard(m_copyJob->lock);
    m_copyJob->view = nullptr;
    m_copyJob->result = QImage();
    m_copyJob.reset();
}

bool PictureView::haveScaledCopy() {
    if (m_reduced.size() == m_display)
        return true;
    if (qint64(m_picture.width()) * m_picture.height() <= kCopyAtOncePixels) {
        m_reduced =
            paintable(m_picture.scaled(m_display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return true;
    }
    if (m_copyJob && m_copyJob->size == m_display &&
        m_copyJob->source.cacheKey() == m_picture.cacheKey())
        return false;
    dropCopyJob();
    auto job = std::make_shared<CopyJob>();
    job->source = m_picture;
    job->size = m_display;
    job->view = this;
    m_copyJob = job;
    // Started once this paint is done, and only for a size still shown
    // then: zoom steps in a row do not pile up copies no one sees.
    QMetaObject::invokeMethod(this, "startCopy", Qt::QueuedConnection);
    return false;
}

void PictureView::startCopy() {
    const std::shared_ptr<CopyJob> job = m_copyJob;
    if (!job || job->started || job->size != m_display)
        return;
    job->started = true;
    startWorker(
        [job] {
            {
                std::lock_guard guard(job->lock);
                if (!job->view)
                    return;
            }
            QImage copy = paintable(
                job->source.scaled(job->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            std::lock_guard guard(job->lock);
            if (!job->view)
                return;
            job->result = std::move(copy);
            QMetaObject::invokeMethod(job->view, "copyReady", Qt::QueuedConnection);
        },
        kCopyPriority);
}

void PictureView::copyReady() {
    if (!m_copyJob)
        return;
    QImage copy;
    {
        std::lock_guard guard(m_copyJob->lock);
        copy = std::move(m_copyJob->result);
    }
    const bool current = m_copyJob->size == m_display &&
                         m_copyJob->source.cacheKey() == m_picture.cacheKey();
    if (copy.isNull() || !current)
        return;
    m_copyJob.reset();
    m_reduced = std::move(copy);
    if (useScaledCopy())
        update();
}

// Rows are looked for on the timer; the end of the decode is posted by the
// worker, so the whole picture is painted without waiting for the next tick.
void PictureView::hold(PictureHandle picture) {
    if (m_handle)
        m_handle->unwatch(this);
    m_handle = std::move(picture);
    if (m_handle && !m_handle->finished())
        m_handle->watch(this, [this] { QMetaObject::invokeMethod(this, "poll", Qt::QueuedConnection); });
}

void PictureView::setPicture(const QImage& picture) {
    m_poll.stop();
    hold(nullptr);
    m_picture = picture;
    m_size = picture.size();
    m_trouble.clear();
    m_reduced = QImage();
    m_kept = QImage();
    m_gaveUp = false;
    m_giveUpWhenDone = false;
    update();
}

void PictureView::setPicture(PictureHandle picture) {
    hold(std::move(picture));
    m_picture = QImage();
    m_reduced = QImage();
    m_kept = QImage();
    m_gaveUp = false;
    m_giveUpWhenDone = false;
    m_rowsShown = 0;
    m_progressShown = 0;
    m_regionsShown = 0;
    m_previewShown = false;
    m_poll.stop();
    m_trouble.clear();
    if (!m_handle) {
        m_size = QSize(0, 0);
    } else if (m_handle->finished()) {
        m_picture = m_handle->result();
        m_size = m_handle->size();
        m_trouble = m_handle->trouble();
    } else {
        m_size = m_handle->size();
        m_poll.start();
    }
    update();
}

void PictureView::poll() {
    // A tick or a posted finish after the other one has taken the picture.
    if (!m_poll.isActive())
        return;
    if (!m_handle) {
        m_poll.stop();
        return;
    }
    if (m_handle->finished()) {
        m_poll.stop();
        m_picture = m_handle->result();
        m_size = m_handle->size();
        m_trouble = m_handle->trouble();
        m_reduced = QImage();
        m_kept = QImage();
        update();
        emit pictureArrived();
        if (m_giveUpWhenDone)
            giveUpPicture();
        return;
    }
    const int rows = m_handle->rowsReady();
    if (rows > m_rowsShown) {
        update(displayedRows(m_rowsShown, rows));
        m_rowsShown = rows;
    }
    if (const int progress = m_handle->progress(); progress != m_progressShown) {
        m_progressShown = progress;
        if (!m_previewShown && !m_handle->preview().isNull()) {
            m_previewShown = true;
            update();
        }
        const std::vector<QRect> regions = m_handle->regionsDone(m_regionsShown);
        m_regionsShown += regions.size();
        for (const QRect& r : regions)
            update(displayedArea(r));
    }
}

// The widget area that a rectangle of source pixels covers, with a margin
// for smoothing.
QRect PictureView::displayedArea(const QRect& source) const {
    const QSize whole = sourceSize(true);
    if (whole.isEmpty())
        return {};
    const double sx = double(m_display.width()) / whole.width();
    const double sy = double(m_display.height()) / whole.height();
    const qreal ratio = devicePixelRatioF();
    const int left = logicalFloor(int(std::floor((source.left() - 1) * sx)) - 1, ratio);
    const int top = logicalFloor(int(std::floor((source.top() - 1) * sy)) - 1, ratio);
    const int right = logicalCeil(int(std::ceil((source.right() + 2) * sx)) + 1, ratio);
    const int bottom = logicalCeil(int(std::ceil((source.bottom() + 2) * sy)) + 1, ratio);
    return QRect(left, top, right - left, bottom - top) & rect();
}

// The widget area that source rows from..to-1 cover, with a margin for the
// smoothing that reaches into neighbouring rows.
QRect PictureView::displayedRows(int from, int to) const {
    const int height = sourceSize(true).height();
    if (height <= 0)
        return {};
    const double sy = double(m_display.height()) / height;
    const qreal ratio = devicePixelRatioF();
    const int top = logicalFloor(int(std::floor((from - 1) * sy)) - 1, ratio);
    const int bottom = logicalCeil(int(std::ceil((to + 1) * sy)) + 1, ratio);
    return QRect(0, top, width(), bottom - top) & rect();
}

void PictureView::setDisplaySize(int width, int height) {
    const QSize wanted(qMax(0, width), qMax(0, height));
    if (m_reduced.size() != wanted)
        m_reduced = QImage();
    m_display = wanted;
    m_ratio = devicePixelRatioF();
    resize(logicalSizeFor(wanted, m_ratio));
    update();
    // Enlarged beyond the copy kept: sharp pixels need the picture again.
    if (gaveUpPicture() && (wanted.width() > m_kept.width() || wanted.height() > m_kept.height()) &&
        m_kept.size() != m_size)
        emit pictureWanted();
    else if (needsMorePixels() && !m_checkPixels) {
        // A new picture passes its own size before fit-all mode fits it:
        // only the size the display settles on counts.
        m_checkPixels = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_checkPixels = false;
                if (needsMorePixels())
                    emit pictureWanted();
            },
            Qt::QueuedConnection);
    }
}

bool PictureView::needsMorePixels() const {
    if (!m_handle || m_gaveUp)
        return false;
    QSize have;
    if (m_handle->finished())
        have = m_picture.size();
    else if (m_handle->need().isValid())
        have = m_handle->need();
    else
        return false;
    if (have == m_size)
        return false;
    const QSize wanted = m_display.boundedTo(m_size);
    return wanted.width() > have.width() || wanted.height() > have.height();
}

QSize PictureView::sourceSize(bool partial) const {
    if (partial && m_handle)
        return m_handle->pixelSize();
    return m_picture.isNull() ? m_size : m_picture.size();
}

void PictureView::giveUpPicture() {
    m_giveUpWhenDone = false;
    if (!m_handle)
        return;
    if (m_picture.isNull()) {
        if (!m_kept.isNull()) {
            // Taking it back is not worth it after all: the copy stays.
            m_poll.stop();
            hold(nullptr);
            m_gaveUp = true;
            emit pictureGivenUp();
        } else {
            m_giveUpWhenDone = m_poll.isActive();
        }
        return;
    }
    m_kept = keptCopy();
    m_picture = QImage();
    m_reduced = QImage();
    hold(nullptr);
    m_gaveUp = true;
    emit pictureGivenUp();
}

QImage PictureView::keptCopy() const {
    QSize keep = m_display.boundedTo(m_picture.size());
    const QSize visible = parentWidget() ? parentWidget()->size() * devicePixelRatioF() : m_display;
    if (keep.width() > visible.width() || keep.height() > visible.height())
        keep = keep.scaled(visible, Qt::KeepAspectRatio);
    if (keep.isEmpty())
        return {};
    if (keep == m_picture.size())
        return m_picture;
    if (keep == m_reduced.size())
        return m_reduced;
    return paintable(m_picture.scaled(keep, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PictureView::takeBackPicture(PictureHandle picture) {
    // A reduced picture stays on screen until the larger one is there.
    QImage kept = m_kept.isNull() ? paintable(m_picture) : std::move(m_kept);
    QString trouble = m_trouble;
    setPicture(std::move(picture));
    if (decoding()) {
        m_kept = std::move(kept);
        m_trouble = std::move(trouble);
    }
}

qint64 PictureView::heldBytes() const {
    const qint64 full = m_handle ? m_handle->bytes() : m_picture.sizeInBytes();
    return full + m_kept.sizeInBytes() + m_reduced.sizeInBytes();
}

bool PictureView::useScaledCopy() const {
    const int w = m_display.width();
    const int h = m_display.height();
    return w <= m_picture.width() && h <= m_picture.height() && qint64(w) * h > 0 &&
           qint64(w) * h <= kMaxScaledCopyPixels;
}

bool PictureView::event(QEvent* event) {
    // On a screen of another density the displayed size stays in device
    // pixels, so the widget takes another logical size.
    if (event->type() == QEvent::ScreenChangeInternal)
        fitToRatio();
    return QWidget::event(event);
}

void PictureView::fitToRatio() {
    const qreal ratio = devicePixelRatioF();
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    resize(logicalSizeFor(m_display, ratio));
    update();
}

QList<QRect> PictureView::deviceRects(const QRegion& exposed) const {
    const qreal ratio = devicePixelRatioF();
    const QRect shown(QPoint(0, 0), m_display);
    QList<QRect> rects;
    for (const QRect& r : exposed) {
        const QRect device(QPoint(int(std::floor(r.left() * ratio + 1e-6)),
                                  int(std::floor(r.top() * ratio + 1e-6))),
                           QPoint(int(std::ceil((r.right() + 1) * ratio - 1e-6)) - 1,
                                  int(std::ceil((r.bottom() + 1) * ratio - 1e-6)) - 1));
        if (const QRect part = device & shown; !part.isEmpty())
            rects.append(part);
    }
    return rects;
}

// Copies source pixels one to one onto the device pixels of a rectangle:
// source and target are the same size in device pixels, so the raster
// engine blits rather than resamples.
void PictureView::blit(QPainter& p, const QRect& device, const QImage& source, QPoint from) {
    const qreal ratio = devicePixelRatioF();
    p.drawImage(QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                       device.height() / ratio),
                source, QRectF(from, device.size()));
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRegion exposed = event->region() & rect();
    if (exposed.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // Logical pixels the picture covers only in part, at a fractional ratio.
    const QRegion sliver = exposed - QRect(0, 0, logicalFloor(m_display.width(), ratio),
                                           logicalFloor(m_display.height(), ratio));
    for (const QRect& r : sliver)
        p.fillRect(r, palette().window());
    const QList<QRect> device = deviceRects(exposed);
    if (m_picture.isNull() && !m_kept.isNull()) {
        paintKept(p, device);
        return;
    }
    // While decoding: the rows published so far, background below them.
    const bool partial = m_picture.isNull() && m_handle && m_poll.isActive();
    const QImage source = partial ? m_handle->publishedRows() : m_picture;
    const QImage preview = partial ? m_handle->preview() : QImage();
    if (source.isNull() || source.hasAlphaChannel() || partial) {
        if (preview.isNull() || preview.hasAlphaChannel())
            for (const QRect& r : exposed)
                p.fillRect(r, palette().window());
        // The thumbnail stretched over the whole, then what is final over it.
        if (!preview.isNull())
            for (const QRect& r : device)
                paintScaledRect(p, r, preview, preview.size());
        if (partial)
            paintRegionsDone(p, device);
        if (source.isNull()) {
            if (!preview.isNull() || m_regionsShown > 0)
                reportFirstPicturePaint();
            return;
        }
    }
    const QSize whole = sourceSize(partial);
    if (m_display == whole) {
        const QRect have(QPoint(0, 0), source.size());
        for (const QRect& r : device)
            if (const QRect part = r & have; !part.isEmpty())
                blit(p, part, source, part.topLeft());
    } else if (!partial && useScaledCopy() && haveScaledCopy()) {
        // Area-averaged once per displayed size; every later paint is a blit.
        for (const QRect& r : device)
            blit(p, r, m_reduced, r.topLeft());
    } else {
        // A reduced view whose copy is on the way is drawn quickly, unsmoothed.
        const bool rough = !partial && m_copyJob && m_copyJob->size == m_display;
        if (!partial)
            m_reduced = QImage();
        for (const QRect& r : device)
            paintScaledRect(p, r, source, whole, !rough);
    }
    reportFirstPicturePaint();
}

// The rectangles a decoder finished out of row order (a grid's tiles), each
// drawn from its own pixels only: the rest of the buffer is still written.
void PictureView::paintRegionsDone(QPainter& p, const QList<QRect>& device) {
    const std::vector<QRect> regions = m_handle->regionsDone();
    if (regions.empty())
        return;
    const QImage buffer = m_handle->buffer();
    const QSize whole = sourceSize(true);
    if (buffer.isNull() || whole.isEmpty() || buffer.size() != whole)
        return;
    const double sx = double(m_display.width()) / whole.width();
    const double sy = double(m_display.height()) / whole.height();
    const qreal ratio = devicePixelRatioF();
    const int depth = buffer.depth() / 8;
    for (const QRect& region : regions) {
        const QRect r = region & buffer.rect();
        if (r.isEmpty())
            continue;
        const QRectF target(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
        const QImage part(buffer.constBits() + qsizetype(r.y()) * buffer.bytesPerLine() + r.x() * depth,
                          r.width(), r.height(), buffer.bytesPerLine(), buffer.format());
        for (const QRect& e : device) {
            const QRectF clip = QRectF(e) & target;
            if (clip.isEmpty())
                continue;
            p.save();
            p.setClipRect(QRectF(clip.x() / ratio, clip.y() / ratio, clip.width() / ratio,
                                 clip.height() / ratio));
            p.setRenderHint(QPainter::SmoothPixmapTransform, qMin(sx, sy) < kSharpEnlargement);
            p.drawImage(QRectF(target.x() / ratio, target.y() / ratio, target.width() / ratio,
                               target.height() / ratio),
                        part);
            p.restore();
        }
    }
}

void PictureView::paintKept(QPainter& p, const QList<QRect>& device) {
    const qreal ratio = devicePixelRatioF();
    if (m_kept.hasAlphaChannel())
        for (const QRect& r : device)
            p.fillRect(QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio),
                       palette().window());
    for (const QRect& r : device) {
        if (m_kept.size() == m_display)
            blit(p, r, m_kept, r.topLeft());
        else
            paintScaledRect(p, r, m_kept, m_kept.size());
    }
}

// Draws source, the top of a picture whole pixels large, stretched to the
// displayed size; exposed is in device pixels.
void PictureView::paintScaledRect(QPainter& p, const QRect& exposed, const QImage& source,
                                  QSize whole, bool smooth) {
    if (whole.isEmpty())
        return;
    const double sx = double(m_display.width()) / whole.width();
    const double sy = double(m_display.height()) / whole.height();
    // The source pixels under the rectangle, with one more on each side so
    // smooth edges match the neighbouring rectangles.
    const int x0 = qMax(0, int(std::floor(exposed.left() / sx)) - 1);
    const int y0 = qMax(0, int(std::floor(exposed.top() / sy)) - 1);
    const int x1 = qMin(source.width(), int(std::ceil((exposed.right() + 1) / sx)) + 1);
    const int y1 = qMin(source.height(), int(std::ceil((exposed.bottom() + 1) / sy)) + 1);
    if (x1 <= x0 || y1 <= y0)
        return;
    // The pixels are read in place when the painter takes their format as it is.
    const bool inPlace = source.format() == QImage::Format_RGB32 ||
                         source.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage crop =
        inPlace ? QImage(source.constScanLine(y0) + qsizetype(x0) * 4, x1 - x0, y1 - y0,
                         source.bytesPerLine(), source.format())
                : paintable(source.copy(x0, y0, x1 - x0, y1 - y0));
    const qreal ratio = devicePixelRatioF();
    const QRectF target(x0 * sx / ratio, y0 * sy / ratio, (x1 - x0) * sx / ratio,
                        (y1 - y0) * sy / ratio);
    p.save();
    p.setClipRect(QRectF(exposed.x() / ratio, exposed.y() / ratio, exposed.width() / ratio,
                         exposed.height() / ratio));
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && qMin(sx, sy) < kSharpEnlargement);
    p.drawImage(target, crop);
    p.restore();
}
