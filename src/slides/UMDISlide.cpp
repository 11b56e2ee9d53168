#include "slides/UMDISlide.h"

#include "common/errorguard.h"
#include "common/errors.h"
#include "common/randomsource.h"
#include "common/rounding.h"
#include "slides/PictureView.h"
#include "slides/capturetimes.h"
#include "slides/folderlist.h"
#include "slides/listfile.h"
#include "slides/photoreads.h"
#include "slides/slidecontext.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

TFrmSlide::TFrmSlide(SlideContext* context) : m_context(context) {
    setObjectName(QStringLiteral("FrmSlide"));
    setWindowTitle(QStringLiteral("[]"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fitBorderToRatio();
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The frame's keyboard map scrolls; the box must not scroll again.
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    Image1 = new PictureView;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(0, 0);
    ScrollBox1->setWidget(Image1);
    connect(Image1, &PictureView::pictureArrived, this, &TFrmSlide::pictureArrived);
    connect(Image1, &PictureView::pictureGivenUp, this, [this] { cache().trim(); });
    connect(Image1, &PictureView::pictureWanted, this, &TFrmSlide::takeBackPicture);
    layout->addWidget(ScrollBox1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Ticks come from the event loop, where an exception would end the
    // program; a failed tick also ends the show, or error boxes would pile up.
    auto tick = [this] {
        try {
            Timer1Timer();
        } catch (...) {
            setTimerRunning(false);
            throw;
        }
    };
    connect(Timer1, &QTimer::timeout, this, guardedEntry(tick, m_context->errorParent()));
    connect(&PhotoReads::shared(), &PhotoReads::ratingsChanged, this, &TFrmSlide::ratingsChanged);
    resize(435, 300);
    FormCreate();
}

TFrmSlide::~TFrmSlide() {
    FormDestroy();
}

const QImage& TFrmSlide::picture() const {
    return Image1->picture();
}

QSize TFrmSlide::pictureSize() const {
    return Image1->pictureSize();
}

QString TFrmSlide::pictureTrouble() const {
    return Image1->trouble();
}

void TFrmSlide::noteTrouble() {
    if (Image1->trouble() == m_trouble)
        return;
    m_trouble = Image1->trouble();
    Q_EMIT pictureTroubleChanged();
}

void TFrmSlide::attachSubWindow(QMdiSubWindow* sub) {
    m_sub = sub;
    // Ctrl+W and Ctrl+F4 belong to the frame's own commands.
    if (QMenu* menu = sub->systemMenu())
        for (QAction* a : menu->actions())
            a->setShortcuts({});
    connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
        if (active && active == m_sub)
            guarded([this] { FormActivate(); }, m_context->errorParent());
    });
}

bool TFrmSlide::isMaximizedWindow() const {
    return m_sub ? m_sub->isMaximized() : isMaximized();
}

void TFrmSlide::setClientSize(int width, int height) {
    const QSize extra = m_sub ? m_sub->size() - size() : QSize();
    const QSize target(qMax(0, width), qMax(0, height));
    if (m_sub)
        m_sub->resize(target + extra);
    else
        resize(target);
}

QSize TFrmSlide::clientDeviceSize() const {
    const qreal ratio = devicePixelRatioF();
    // 304 device pixels at ratio 1.25 take 244 logical ones, which span 305:
    // sizing the window to a picture and fitting it must not enlarge it.
    if (m_askedDevice.isValid() && PictureView::logicalSizeFor(m_askedDevice, ratio) == size())
        return m_askedDevice;
    return {int(std::floor(width() * ratio + 1e-6)), int(std::floor(height() * ratio + 1e-6))};
}

void TFrmSlide::setClientDeviceSize(int width, int height) {
    const QSize asked(qMax(0, width), qMax(0, height));
    const QSize logical = PictureView::logicalSizeFor(asked, devicePixelRatioF());
    setClientSize(logical.width(), logical.height());
    m_askedDevice = asked;
}

void TFrmSlide::FormCreate() {
    m_context->resetDelay();
    CBtimeChange();
}

void TFrmSlide::FormActivate() {
    takeBackPicture();
    m_context->windowActivated(this);
}

void TFrmSlide::FormCloseQuery() {
    m_context->hideNavigation();
}

void TFrmSlide::FormDestroy() {
    Timer1->stop();
    SlideList.clear();
}

void TFrmSlide::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    Q_EMIT keyDown(key, shift);
}

void TFrmSlide::FormKeyPress(QChar key) {
    Q_EMIT keyPressed(key);
}

// A two-pixel border: a picture fits exactly in a client 4 pixels larger.
// The pixels are device pixels, so on a dense screen the line is thinner in
// logical pixels (never wider than two device pixels).
void TFrmSlide::fitBorderToRatio() {
    ScrollBox1->setLineWidth(qMax(1, int(2.0 / devicePixelRatioF() + 1e-6)));
}

bool TFrmSlide::event(QEvent* event) {
    // Built before it had a screen, placed in a frame, or moved with the
    // frame to a screen of another density: the ratio may have changed.
    switch (event->type()) {
    case QEvent::ScreenChangeInternal:
    case QEvent::ParentChange:
    case QEvent::Show:
        fitBorderToRatio();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TFrmSlide::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
}

// Everything but the pixels happens here at once, the size coming from the
// file's header; the pixels follow from a worker thread and are painted as
// they arrive.
void TFrmSlide::ShowCurrentPicture() {
    const bool valid = SlideIndex >= 0 && SlideIndex < SlideList.size();
    m_showsEntry = valid;
    m_shownPath = valid ? SlideList[SlideIndex] : QString();
    PictureHandle picture;
    if (valid) {
        setWindowTitle(m_shownPath);
        picture = cache().take(m_shownPath, needFor());
    }
    Image1->setPicture(picture);
    showSize();
    noteTrouble();
    prefetchNext();
    keepPicturesWithinBudget();
}

// Displayed smaller than its real size, a camera RAW file need not decode its
// whole sensor.
PictureCache::NeedFor TFrmSlide::needFor() const {
    return [this](QSize real) {
        const QSize shown = m_context->shownSize(this, real).boundedTo(real);
        return shown == real ? QSize() : shown;
    };
}

void TFrmSlide::takeBackPicture() {
    if (!(Image1->gaveUpPicture() || Image1->needsMorePixels()) || !m_showsEntry)
        return;
    const QSize need = Image1->displaySize().boundedTo(Image1->pictureSize());
    Image1->takeBackPicture(cache().take(m_shownPath, [need](QSize) { return need; }));
    keepPicturesWithinBudget();
}

// The window the user looks at keeps its whole picture; past the budget the
// others, those looked at longest ago first, keep only what they paint.
void TFrmSlide::keepPicturesWithinBudget() {
    PictureCache& pictures = cache();
    if (pictures.shownBytes() <= pictures.budget())
        return;
    if (!m_sub || !m_sub->mdiArea())
        return;
    const TFrmSlide* active = m_context->windows().activeSlide();
    const auto subs = m_sub->mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (QMdiSubWindow* sub : subs) {
        auto* slide = qobject_cast<TFrmSlide*>(sub->widget());
        if (!slide || slide == active)
            continue;
        slide->Image1->giveUpPicture();
        if (pictures.shownBytes() <= pictures.budget())
            break;
    }
}

void TFrmSlide::showSize() {
    m_shownSize = Image1->pictureSize();
    if (!m_showsEntry)
        setWindowTitle(QStringLiteral("[]"));
    else
        setWindowTitle(QStringLiteral("%1  [%2 x %3]")
                           .arg(m_shownPath)
                           .arg(m_shownSize.width())
                           .arg(m_shownSize.height()));
    Image1->setDisplaySize(m_shownSize.width(), m_shownSize.height());
    if (!isMaximizedWindow()) {
        const QSize shown = Image1->displaySize() + QSize(4, 4);
        setClientSize(width(), PictureView::logicalSizeFor(shown, devicePixelRatioF()).height());
        setClientSize(PictureView::logicalSizeFor(shown, devicePixelRatioF()).width(), height());
    }
    Q_EMIT pictureShown(this);
}

// A header that promised another size, or a file that turned out not to
// decode (the empty picture), is shown again as it really is.
void TFrmSlide::pictureArrived() {
    if (Image1->pictureSize() != m_shownSize)
        showSize();
    noteTrouble();
}

void TFrmSlide::prefetchNext() {
    if (SlideList.isEmpty())
        return;
    qsizetype next = Shown.next(SlideList, SlideIndex, m_context->loops());
    if (m_context->randomOrder()) {
        // The draw the next step will make: a copy of the source draws it
        // without moving the real one.
        RandomSource ahead = RandomSource::instance();
        next = Shown.nth(SlideList,
                         ahead.uniform(int(qMin<qsizetype>(Shown.count(SlideList), INT_MAX))));
    }
    if (next >= 0 && next != SlideIndex)
        cache().prefetch(SlideList[next], needFor());
}

void TFrmSlide::setTimerRunning(bool on) {
    m_timerEnabled = on;
    if (on && m_interval > 0)
        Timer1->start(m_interval);
    else
        Timer1->stop();
}

void TFrmSlide::setTimerInterval(int ms) {
    m_interval = ms;
    // A running timer starts counting again; a delay of 0 gives no ticks.
    setTimerRunning(m_timerEnabled);
}

void TFrmSlide::step() {
    const qsizetype count = Shown.count(SlideList);
    if (m_context->randomOrder())
        SlideIndex = int(Shown.nth(
            SlideList, RandomSource::instance().uniform(int(qMin<qsizetype>(count, INT_MAX)))));
    else if (const qsizetype next = Shown.next(SlideList, SlideIndex, m_context->loops());
             next >= 0)
        SlideIndex = int(next);
    ShowCurrentPicture();
}

void TFrmSlide::SBNextClick() {
    setTimerRunning(false);
    step();
}

void TFrmSlide::Timer1Timer() {
    step();
}

void TFrmSlide::SBBackClick() {
    setTimerRunning(false);
    if (const qsizetype previous = Shown.previous(SlideList, SlideIndex); previous >= 0) {
        SlideIndex = int(previous);
        ShowCurrentPicture();
    }
}

void TFrmSlide::SBRewClick() {
    setTimerRunning(false);
    if (const qsizetype first = Shown.first(SlideList); first >= 0 && SlideIndex != first) {
        SlideIndex = int(first);
        ShowCurrentPicture();
    }
}

void TFrmSlide::SBFrwrdClick() {
    setTimerRunning(false);
    const int last = int(Shown.last(SlideList));
    if (SlideIndex == last || last < 0)
        return;
    SlideIndex = last;
    ShowCurrentPicture();
}

void TFrmSlide::SBPlayClick() {
    m_context->setPlayText(m_timerEnabled ? QStringLiteral("|>") : QStringLiteral("| |"));
    setTimerRunning(!m_timerEnabled);
}

void TFrmSlide::CBtimeChange() {
    const QString text = m_context->delayText();
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double seconds = locale.toDouble(text, &ok);
    const double ms = seconds * 1000.0;
    if (!ok || !(ms >= 0.0) || ms > double(std::numeric_limits<int>::max()))
        throw ConversionError(QStringLiteral("'%1' is not a valid delay in seconds").arg(text));
    setTimerInterval(int(roundHalfEven(ms)));
}

void TFrmSlide::renameEntries(const QString& from, const QString& to) {
    PhotoReads::shared().rename(from, to);
    for (QString& entry : SlideList)
        if (entry == from)
            entry = to;
}

namespace {
// As many as the undo list reaches back; older ones are never asked for.
constexpr qsizetype kLeftEntriesKept = 1000;
} // namespace

void TFrmSlide::dropEntries(const QString& path) {
    for (qsizetype i = SlideList.size() - 1; i >= 0; --i) {
        if (SlideList[i] != path)
            continue;
        m_left << LeftEntry{path, i, SlideList.value(i + 1)};
        SlideList.removeAt(i);
        if (i < SlideIndex)
            --SlideIndex;
    }
    if (m_left.size() > kLeftEntriesKept)
        m_left.remove(0, m_left.size() - kLeftEntriesKept);
}

void TFrmSlide::returnEntry(const QString& path) {
    QList<LeftEntry> back;
    for (qsizetype i = m_left.size() - 1; i >= 0; --i)
        if (m_left[i].path == path)
            back << m_left.takeAt(i);
    const auto insert = [this](qsizetype at, const QString& entry) {
        const bool showedNothing = SlideIndex < 0 || SlideIndex >= SlideList.size();
        SlideList.insert(at, entry);
        if (showedNothing)
            SlideIndex = int(at);
        else if (at <= SlideIndex)
            ++SlideIndex;
    };
    // Listed again already (its entry followed it back): once is enough.
    if (SlideList.contains(path))
        return;
    if (!back.isEmpty()) {
        // Dropped last first: the first one taken back stood lowest.
        for (const LeftEntry& left : back) {
            qsizetype at = qMin(left.index, SlideList.size());
            // Before the entry that followed it, the one nearest its old place.
            qsizetype best = -1;
            for (qsizetype i = 0; i < SlideList.size() && !left.follower.isEmpty(); ++i)
                if (SlideList[i] == left.follower &&
                    (best < 0 || qAbs(i - left.index) < qAbs(best - left.index)))
                    best = i;
            if (best >= 0)
                at = best;
            insert(at, path);
        }
        return;
    }
    const QFileInfo file(path);
    if (!ListedFolders.contains(file.path()) || !listsAsPicture(file.fileName()))
        return;
    insert(ListSorted ? orderedPosition(path) : SlideList.size(), path);
}

qsizetype TFrmSlide::orderedPosition(const QString& path) const {
    switch (ListOrder) {
    case PictureOrder::Name:
        return namePosition(SlideList, path);
    case PictureOrder::CaptureTime:
        // The list's stamps are remembered from its sort; one file is read.
        return captureTimePosition(CaptureTimes::shared().remembered(SlideList), SlideList, path,
                                   CaptureTimes::shared().stamp(path));
    case PictureOrder::Path:
        break;
    }
    return sortedPosition(SlideList, path);
}

void TFrmSlide::followList(const QStringList& fresh) {
    const bool valid = SlideIndex >= 0 && SlideIndex < SlideList.size();
    const QString current = valid ? SlideList[SlideIndex] : QString();
    if (valid != m_showsEntry || current != m_shownPath || (valid && fresh.contains(current)))
        ShowCurrentPicture();
    // Entries that came or changed name may need their ratings read.
    if (Shown.filters())
        settleOnShown();
    if (m_context->windows().activeSlide() == this)
        m_context->windowActivated(this);
    Q_EMIT listChanged(this);
}

void TFrmSlide::setFilter(RatingFilter filter) {
    Shown.setFilter(filter);
    PhotoReads::shared().cancelRatings(this);
    settleOnShown();
}

void TFrmSlide::ratingsChanged() {
    if (Shown.filters())
        settleOnShown();
}

void TFrmSlide::settleOnShown() {
    if (Shown.filters() && !PhotoReads::shared().readingRatings(this) &&
        Shown.anyUnread(SlideList))
        PhotoReads::shared().wantRatings(this, Shown.unread(SlideList, SlideIndex));
    const bool valid = SlideIndex >= 0 && SlideIndex < SlideList.size();
    if (valid && !Shown.shows(SlideList, SlideIndex)) {
        // The next one shown, else the one before; none: nothing shows.
        qsizetype to = Shown.next(SlideList, SlideIndex, m_context->loops());
        if (to < 0)
            to = Shown.previous(SlideList, SlideIndex);
        SlideIndex = int(to);
        ShowCurrentPicture();
    } else if (!valid && Shown.first(SlideList) >= 0) {
        // Emptied by a filter, the window shows what a wider one lets through.
        SlideIndex = int(Shown.first(SlideList));
        ShowCurrentPicture();
    }
    if (m_context->windows().activeSlide() == this)
        m_context->windowActivated(this);
}

void AddToSlideList(const QString& path, TFrmSlide* window) {
    window->context().addToSlideList(path, window);
}
