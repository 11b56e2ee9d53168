/*
 * Shows the thumbnails of one picture window's list in a grid and keeps the two in step. Each
 * paint of the grid starts a zero timer, which asks the model for the rows on screen; as results
 * arrive the model reports changed rows, and the delegate draws them from the model's data alone.
 * Signals of the picture window lead to followSlide(), which brings list, current row and
 * selection up to date. The other way, Enter, a double click or a menu key goes through
 * makeSelectionCurrent(), which looks the selected path up in the window's own list before
 * changing its index.
 */
#include "overview/OverviewWindow.h"

#include "common/pathparts.h"
#include "overview/thumbnailmodel.h"
#include "slides/UMDISlide.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// In logical pixels: once on either side of the thumbnail, and three times in height, above it,
// between it and the name, and below the name.
constexpr int kPad = 6;

// The picture windows' commands (menu keys) act on the selected picture; the
// overview's own key is not one of them.
const char* const kOwnItem = "Overview1";

// A thumbnail with its name below, the current picture framed, and the
// badges on the thumbnail: stars or a reject mark, a twin, a sidecar.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    ThumbnailDelegate(int thumbnailPx, QObject* parent)
        : QStyledItemDelegate(parent), m_px(thumbnailPx) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return cellSize(option.fontMetrics);
    }

    // Also the grid's cell size, so layout and painting agree. With 128 pixel thumbnails and a
    // font 16 high a cell is 128 + 12 = 140 wide and 128 + 18 + 16 = 162 high.
    QSize cellSize(const QFontMetrics& metrics) const {
        return {m_px + 2 * kPad, m_px + 3 * kPad + metrics.height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const QRect cell = option.rect.adjusted(1, 1, -1, -1);
        const QPalette& palette = option.palette;
        if (option.state & QStyle::State_Selected)
            painter->fillRect(cell, palette.highlight());
        // The square kept for the thumbnail whatever its shape; badges and frame are placed by it,
        // not by the picture's own edges.
        const QRect area(cell.x() + (cell.width() - m_px) / 2, cell.y() + kPad, m_px, m_px);
        const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
        if (!thumbnail.isNull()) {
            // Sizes here are logical. A 256 x 171 image with a pixel ratio of 1 is shrunk to 128 x
            // 85 when m_px is 128, and a high density screen still gets its full detail. Smaller
            // images are centred and not enlarged.
            QSize shown = thumbnail.size() / thumbnail.devicePixelRatio();
            if (shown.width() > m_px || shown.height() > m_px)
                shown.scale(m_px, m_px, Qt::KeepAspectRatio);
            const QRect target(area.x() + (m_px - shown.width()) / 2,
                               area.y() + (m_px - shown.height()) / 2, shown.width(),
                               shown.height());
            painter->drawImage(target, thumbnail);
        } else {
            // Still on its way, or none could be made.
            painter->fillRect(area.adjusted(8, 8, -8, -8), palette.midlight());
            // Loaded without an image means that none could be made, so a question mark is drawn;
            // the bare block means that it is still awaited.
            if (index.data(ThumbnailModel::LoadedRole).toBool()) {
                painter->setPen(palette.color(QPalette::Mid));
                painter->drawText(area, Qt::AlignCenter, QStringLiteral("?"));
            }
        }
        if (index.data(ThumbnailModel::CurrentRole).toBool()) {
            QPen pen(QColor(255, 140, 0), 3);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // Grown so that the three pixel pen runs around the thumbnail's square, in the
            // padding, and covers nothing of the picture.
            painter->drawRect(area.adjusted(-2, -2, 1, 1));
        }
        paintBadges(painter, area, index, option.font);
        // The badges leave their own pen, brush and font behind, so pen and font are set again for
        // the name.
        painter->setPen(palette.color(option.state & QStyle::State_Selected
                                          ? QPalette::HighlightedText
                                          : QPalette::Text));
        painter->setFont(option.font);
        const QRect nameRect(cell.x() + 2, area.bottom() + kPad, cell.width() - 4,
                             option.fontMetrics.height());
        painter->drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle,
                                                        nameRect.width()));
        painter->restore();
    }

private:
    static void badge(QPainter* painter, const QRect& rect, const QString& text,
                      const QColor& background, const QColor& foreground) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(background);
        painter->drawRoundedRect(rect, 3, 3);
        painter->setPen(foreground);
        painter->drawText(rect, Qt::AlignCenter, text);
    }

    // The font comes by value, so the small bold one stays local. Stars go bottom left, the reject
    // mark top right, twin and sidecar in a row from the top left.
    void paintBadges(QPainter* painter, const QRect& area, const QModelIndex& index,
                     QFont font) const {
        font.setPixelSize(11);
        font.setBold(true);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        const int h = metrics.height() + 2;
        const QColor shade(0, 0, 0, 170);
        const int rating = index.data(ThumbnailModel::RatingRole).toInt();
        if (rating > 0) {
            // One star character for each point: a rating of 3 gives a text of three.
            const QString stars(rating, QChar(0x2605));
            const int w = metrics.horizontalAdvance(stars) + 6;
            badge(painter, QRect(area.left() + 2, area.bottom() - h - 1, w, h), stars, shade,
                  QColor(255, 200, 40));
        } else if (rating < 0) {
            const QString cross(QChar(0x2715));
            badge(painter, QRect(area.right() - h - 1, area.top() + 2, h, h), cross,
                  QColor(200, 30, 30, 220), Qt::white);
        }
        int x = area.left() + 2;
        for (const int role : {int(ThumbnailModel::TwinRole), int(ThumbnailModel::SidecarRole)}) {
            const QString text = index.data(role).toString();
            if (text.isEmpty())
                continue;
            const QString shown = role == ThumbnailModel::TwinRole ? u'+' + text : text;
            const int w = metrics.horizontalAdvance(shown) + 6;
            badge(painter, QRect(x, area.top() + 2, w, h), shown, shade, Qt::white);
            // Moved on only past a badge that was drawn, so a sidecar without a twin starts at the
            // left edge.
            x += w + 2;
        }
    }

    int m_px;
};

} // namespace

OverviewGrid::OverviewGrid(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(false);
    setSpacing(0);
    // Several paints before the event loop runs again end in one request, and the model is not
    // called from inside a paint.
    m_ask.setSingleShot(true);
    m_ask.setInterval(0);
    connect(&m_ask, &QTimer::timeout, this, &OverviewGrid::askForVisible);
}

// The model's size is in device pixels, the delegate's in logical ones, rounded: 256 at a ratio of
// 1.5 gives 171. The delegate comes first because the grid's cell size is taken from it.
void OverviewGrid::setThumbnailModel(ThumbnailModel* model) {
    m_model = model;
    auto* delegate = new ThumbnailDelegate(
        int(model->thumbnailSize() / qMax(1.0, qApp->devicePixelRatio()) + 0.5), this);
    setItemDelegate(delegate);
    setModel(model);
    setGridSize(delegate->cellSize(fontMetrics()));
    verticalScrollBar()->setSingleStep(gridSize().height() / 4);
}

// Rows lie in reading order, so their tops never decrease: both ends are
// found by halving, whatever the list's length.
std::pair<int, int> OverviewGrid::visibleRows() const {
    const int count = model() ? model()->rowCount() : 0;
    const int height = viewport()->height();
    // The first search finds the lowest row whose bottom edge is not above the viewport. The
    // second goes on from there to the first row starting below it, and the row before that one is
    // the last. With 4 columns, cells 160 high, a viewport of 400 and a scroll of 200, the result
    // is rows 4 to 15. An empty list gives 0 and -1.
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (visualRect(model()->index(mid, 0)).bottom() < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int first = lo;
    hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (visualRect(model()->index(mid, 0)).top() < height)
            lo = mid + 1;
        else
            hi = mid;
    }
    return {first, lo - 1};
}

void OverviewGrid::askForVisible() {
    if (!m_model || !isVisible())
        return;
    const auto [first, last] = visibleRows();
    if (last < first)
        return;
    // As many rows again are asked for beyond the screen, nearest first: with 4 to 15 shown, 16 to
    // 27 follow when scrolling down, and 3, 2, 1, 0 and then negative rows when scrolling up. Rows
    // outside the list are left out by want().
    const int shown = last - first + 1;
    QList<int> rows;
    rows.reserve(2 * shown);
    for (int row = first; row <= last; ++row)
        rows << row;
    for (int i = 1; i <= shown; ++i)
        rows << (m_upwards ? first - i : last + i);
    m_model->want(rows);
}

void OverviewGrid::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // What is painted is what is on screen now.
    m_ask.start();
}

void OverviewGrid::scrollContentsBy(int dx, int dy) {
    // A positive dy moves the contents down, which is scrolling towards the start. A purely
    // sideways move keeps the last direction.
    if (dy != 0)
        m_upwards = dy > 0;
    QListView::scrollContentsBy(dx, dy);
}

void OverviewGrid::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad carries the keypad modifier, so that one is allowed; with Ctrl, Shift or
    // Alt the key goes to the view as usual.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        Q_EMIT entered();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

OverviewWindow::OverviewWindow(TFrmSlide* slide, SlideWindows& windows, QWidget* parent)
    : QMdiSubWindow(parent), m_slide(slide), m_windows(windows) {
    setObjectName(QStringLiteral("Overview"));
    // Closing deletes the window, and the model and grid go with it as its children.
    setAttribute(Qt::WA_DeleteOnClose);
    // Chosen once, when the window is made: the larger size on screens with more than one device
    // pixel to a logical one.
    const int px = qApp->devicePixelRatio() > 1.0 ? 256 : 128;
    m_model = new ThumbnailModel(px, this);
    m_grid = new OverviewGrid(this);
    m_grid->setObjectName(QStringLiteral("OverviewGrid"));
    // The frame's keyboard map leaves the grid its own keys.
    m_grid->setProperty("keepsItsKeys", true);
    m_grid->setThumbnailModel(m_model);
    setWidget(m_grid);
    connect(m_grid, &OverviewGrid::entered, this, &OverviewWindow::openSelected);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &OverviewWindow::openSelected);
    connect(slide, &TFrmSlide::pictureShown, this, &OverviewWindow::followSlide);
    connect(slide, &TFrmSlide::listChanged, this, &OverviewWindow::followSlide);
    // Closed with its picture window (deleted later: the window may be
    // going as part of the whole frame).
    connect(slide, &QObject::destroyed, this, &QObject::deleteLater);
    // Before the frame's keyboard map, which takes the menu keys for itself.
    qApp->installEventFilter(this);
    // Last, since it needs both model and grid. Nothing is selected yet, so the current picture
    // becomes the selection.
    followSlide();
}

// Gives nullptr for a null pointer, for another kind of subwindow, and for an overview whose
// picture window is gone.
TFrmSlide* overviewedSlide(const QMdiSubWindow* sub) {
    const auto* overview = qobject_cast<const OverviewWindow*>(sub);
    return overview ? overview->slide() : nullptr;
}

// The window's list may have changed since the model last followed it, so a row counts only if the
// same path stands there; otherwise the path is searched for. Checking the row first also keeps a
// path listed twice at its own place. The result is -1 when the path has left the list or nothing
// is selected.
int OverviewWindow::listIndexOf(int row) const {
    if (!m_slide || row < 0 || row >= m_model->entries().size())
        return -1;
    const QString& path = m_model->entries()[row];
    const QStringList& list = m_slide->SlideList;
    if (row < list.size() && list[row] == path)
        return row;
    return int(list.indexOf(path));
}

void OverviewWindow::followSlide() {
    if (!m_slide)
        return;
    // Must be read before the model is updated, as follow() and setCurrentRow() both move the rows
    // compared here. With row 5 both current and selected, a step to 6 takes the selection along;
    // a selection on row 9 stays where the user put it.
    const QModelIndex selected = m_grid->currentIndex();
    const bool onCurrent = !selected.isValid() || selected.row() == m_model->currentRow();
    m_model->follow(m_slide->SlideList);
    const int index = m_slide->SlideIndex;
    // An index outside the list, as with an empty one, becomes -1: no row is marked and the title
    // shows empty brackets.
    const int current = index >= 0 && index < m_slide->SlideList.size() ? index : -1;
    m_model->setCurrentRow(current);
    const QString shown = current >= 0 ? m_slide->SlideList[current] : QString();
    setWindowTitle(QStringLiteral("Overview - %1")
                       .arg(shown.isEmpty() ? QStringLiteral("[]") : extractFileDir(shown)));
    if (onCurrent && current >= 0) {
        const QModelIndex at = m_model->index(current);
        m_grid->setCurrentIndex(at);
        m_grid->scrollTo(at);
    }
}

void OverviewWindow::makeSelectionCurrent() {
    if (!m_slide)
        return;
    const int index = listIndexOf(m_grid->currentIndex().row());
    // Without a change nothing is touched, so a running show goes on when the current picture
    // itself is chosen.
    if (index < 0 || index == m_slide->SlideIndex)
        return;
    // Chosen by hand, as a step by hand: a running show stops.
    m_slide->setTimerRunning(false);
    m_slide->SlideIndex = index;
    m_slide->ShowCurrentPicture();
}

void OverviewWindow::openSelected() {
    if (!m_slide)
        return;
    // The window is brought forward even when the selection was current already or is no longer in
    // its list.
    makeSelectionCurrent();
    m_windows.activateSlide(m_slide);
}

bool OverviewWindow::isPictureCommandKey(const QKeyEvent* key) const {
    // Key and modifiers together must equal the action's shortcut. Disabled actions do not count,
    // so a key without effect leaves the picture window on its picture.
    const QKeySequence pressed(key->keyCombination());
    QWidget* frame = window();
    for (QAction* a : frame->actions())
        if (a->isEnabled() && a->shortcut() == pressed && a->objectName() != kOwnItem)
            return true;
    return false;
}

// A menu key pressed in the grid runs its command on the picture window,
// which is the active one while its overview is: the selected picture
// becomes its current one first. The command itself runs as from the
// picture window; afterwards the selected picture's badges are read again.
bool OverviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // This event comes before the shortcut is carried out, so the selection is current by the time
    // the command runs. False is returned in every case: the key is only observed and goes on to
    // its usual handling.
    if (event->type() != QEvent::ShortcutOverride || watched != m_grid || !m_slide)
        return false;
    if (!isPictureCommandKey(static_cast<QKeyEvent*>(event)))
        return false;
    makeSelectionCurrent();
    // The path is kept rather than the row, since the command may remove or move entries. The
    // timer has the model as its context, so nothing runs if the model is deleted first.
    const QString path = m_grid->currentIndex().data(ThumbnailModel::PathRole).toString();
    QTimer::singleShot(0, m_model, [model = m_model, path] { model->refresh(path); });
    return false;
}
