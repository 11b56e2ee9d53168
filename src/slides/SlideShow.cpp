/*
 * Fills slide windows with picture lists, sorts them and routes the shared navigation controls to
 * the active window. A path is expanded into the window's list, the list is sorted if sorting is
 * on, and the window then shows its first entry. Path and name orders are applied at once.
 * Capture-time order is worked out by chunks on workers and posted back, where a generation number
 * per window decides whether the result still counts. Window lists and the request map are changed
 * on the object's own thread; workers see copies and reach the object through a mutex-guarded
 * owner pointer.
 */
#include "slides/SlideShow.h"

#include "common/errorguard.h"
#include "common/pathparts.h"
#include "common/randomsource.h"
#include "common/workers.h"
#include "platform/settingsstore.h"
#include "slides/capturetimes.h"
#include "slides/UMDISlide.h"
#include "slides/folderlist.h"
#include "slides/listfile.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QToolButton>

#include <atomic>
#include <vector>

namespace {

const QString kSortBySetting = QStringLiteral("Sort By");
// Files a worker reads at a time: a picture to be shown waits for no more.
constexpr qsizetype kCaptureChunk = 512;
// Below the pictures' decodes.
constexpr int kCapturePriority = -1;

} // namespace

// Lets a worker post to the slide show only while it exists.
struct SlideShow::Alive {
    // Guards owner. Workers hold this struct by shared pointer, so the mutex outlives the slide
    // show itself.
    QMutex mutex;
    SlideShow* owner = nullptr;
};

SlideShow::SlideShow(SlideWindows& windows, const SlideControls& controls, QWidget* errorParent)
    : m_windows(windows), m_controls(controls), m_errorParent(errorParent),
      m_alive(std::make_shared<Alive>()) {
    m_alive->owner = this;
    checkOrderItem();
}

// Taking the mutex waits for a worker that is just posting a result; workers that come later find
// a null owner and post nothing. Calls already queued are dropped by Qt together with the object.
SlideShow::~SlideShow() {
    QMutexLocker lock(&m_alive->mutex);
    m_alive->owner = nullptr;
}

bool SlideShow::loops() const {
    return m_controls.loop->isChecked();
}

QString SlideShow::delayText() const {
    return m_controls.delay->currentText();
}

void SlideShow::resetDelay() {
    // Chosen by position, the fourth entry, so reordering the box's entries changes the delay this
    // sets.
    m_controls.delay->setCurrentIndex(3);
}

void SlideShow::setPlayText(const QString& text) {
    m_controls.play->setText(text);
}

void SlideShow::applyNavigationRule(qsizetype listCount) {
    m_controls.panel->setVisible(listCount > 1);
}

void SlideShow::hideNavigation() {
    m_controls.panel->hide();
}

void SlideShow::updateNavigationButtons(const TFrmSlide* slide) {
    // Only what the window's filter shows counts.
    const qsizetype index = slide->SlideIndex;
    // A negative index means that no picture passing the filter lies on that side, so the buttons
    // go grey although the unfiltered list may go on.
    const bool atStart = slide->Shown.previous(slide->SlideList, index) < 0;
    m_controls.back->setEnabled(!atStart);
    m_controls.rewind->setEnabled(!atStart);
    const bool atEnd = slide->Shown.next(slide->SlideList, index, false) < 0;
    m_controls.next->setEnabled(!atEnd);
    m_controls.forward->setEnabled(!atEnd);
}

void SlideShow::windowActivated(TFrmSlide* slide) {
    // Counts the pictures passing the filter, while the calls made when a list is filled pass its
    // full length.
    applyNavigationRule(slide->Shown.count(slide->SlideList));
    if (QAction* item = filterItems.value(int(slide->Shown.filter())))
        item->setChecked(true);
    // The shared buttons serve this window now, not the one shown last.
    updateNavigationButtons(slide);
    setPlayText(slide->timerRunning() ? QStringLiteral("| |") : QStringLiteral("|>"));
    Q_EMIT windowServed(slide);
}

QSize SlideShow::shownSize(const TFrmSlide* slide, QSize picture) const {
    return shownSizeRule ? shownSizeRule(slide, picture) : picture;
}

// Entries are absolute from here on: the file commands and the journal
// keep them, and a later run starts in another working folder.
void SlideShow::addToSlideList(const QString& given, TFrmSlide* window) {
    const QString path = listedPath(given);
    switch (openPathKind(path)) {
    case OpenPathKind::Folder:
        window->SlideList << listPictureFolder(path);
        window->ListedFolders << path;
        break;
    case OpenPathKind::Picture:
        window->SlideList << path;
        break;
    case OpenPathKind::ListFile: {
        // A relative line names a file beside the list, wherever it was
        // opened from.
        const QString base = QFileInfo(path).path();
        QStringList lines = readListFile(path);
        for (QString& line : lines)
            line = listedPath(line, base);
        window->SlideList << lines;
        // Reports the folder of the last entry, taken after the lines were made absolute; an empty
        // list file reports an empty string.
        Q_EMIT listFileRead(lines.isEmpty() ? QString() : extractFileDir(lines.last()));
        break;
    }
    }
    applyNavigationRule(window->SlideList.size());
}

void SlideShow::fillAndShow(TFrmSlide* window) {
    // The sort choice is fixed per window here; later order changes skip windows opened with
    // sorting off.
    window->ListSorted = m_controls.sortList->isChecked();
    if (window->ListSorted)
        sortWindow(window, true);
    window->SlideIndex = 0;
    window->ShowCurrentPicture();
}

// Path and name orders at once; capture times are read on workers while
// the list shows in path order.
void SlideShow::sortWindow(TFrmSlide* window, bool opening) {
    window->ListOrder = m_order;
    // Forgets a pending capture-time request, so its late result cannot overwrite the order
    // applied below.
    m_orderRequests.remove(window);
    switch (m_order) {
    case PictureOrder::Path:
        sortPathList(window->SlideList);
        break;
    case PictureOrder::Name:
        sortByName(window->SlideList);
        break;
    case PictureOrder::CaptureTime:
        // An opening window gets path order first so it has something sensible to show; one
        // already open keeps its present order until the times are in.
        if (opening)
            sortPathList(window->SlideList);
        requestCaptureOrder(window, opening);
        break;
    }
}

// Splits a snapshot of the list into chunks, each read by its own worker; the worker that finishes
// last sorts the snapshot and posts it to applyCaptureOrder. The new generation replaces the
// window's earlier one, which makes older results stale.
void SlideShow::requestCaptureOrder(TFrmSlide* window, bool opening) {
    const quint64 generation = ++m_lastRequest;
    m_orderRequests.insert(window, generation);
    struct Request {
        QStringList paths;
        std::vector<CaptureStamp> stamps; // each chunk fills its own part
        std::atomic<qsizetype> left{0};
    };
    auto request = std::make_shared<Request>();
    request->paths = window->SlideList;
    request->stamps.resize(size_t(request->paths.size()));
    const qsizetype count = request->paths.size();
    // Rounds up: 1200 files give (1200 + 511) / 512 = 3 chunks, the last starting at 1024 with 176
    // files. An empty list still gets one chunk, so its request is completed and removed too.
    const qsizetype chunks = std::max<qsizetype>(1, (count + kCaptureChunk - 1) / kCaptureChunk);
    request->left.store(chunks);
    // Becomes null if the window is destroyed before the result arrives, which applyCaptureOrder
    // checks.
    const QPointer<TFrmSlide> target(window);
    for (qsizetype c = 0; c < chunks; ++c) {
        startWorker(
            [request, c, target, generation, opening, alive = m_alive] {
                const qsizetype from = c * kCaptureChunk;
                const qsizetype n = std::min(kCaptureChunk, request->paths.size() - from);
                const QList<CaptureStamp> got =
                    CaptureTimes::shared().stamps(request->paths.mid(from, n));
                // Needs one stamp per path in path order. Chunks write separate ranges of a vector
                // sized beforehand, so no lock is needed.
                std::copy(got.cbegin(), got.cend(), request->stamps.begin() + std::ptrdiff_t(from));
                // fetch_sub returns the count before subtracting: with three chunks the workers
                // see 3, 2 and 1, and the one that sees 1 goes on. The acquire-release order makes
                // the other chunks' stamps visible to it.
                if (request->left.fetch_sub(1, std::memory_order_acq_rel) != 1)
                    return;
                // The last chunk done: every stamp is in.
                QStringList sorted = request->paths;
                sortByCaptureTime(sorted, QList<CaptureStamp>(request->stamps.cbegin(),
                                                              request->stamps.cend()));
                {
                    // Held until the call is queued, so the owner cannot be destroyed between the
                    // test and the post.
                    QMutexLocker lock(&alive->mutex);
                    if (SlideShow* owner = alive->owner)
                        QMetaObject::invokeMethod(
                            owner,
                            [owner, target, generation, request, sorted, opening] {
                                owner->applyCaptureOrder(target, generation, request->paths,
                                                         sorted, opening);
                            },
                            Qt::QueuedConnection);
                }
                // Done once per request, after the mutex is released, so saving does not hold up
                // the destructor.
                CaptureTimes::shared().save();
            },
            kCapturePriority);
    }
}

void SlideShow::applyCaptureOrder(TFrmSlide* window, quint64 generation, const QStringList& from,
                                  const QStringList& sorted, bool opening) {
    // Drops the result if the window is gone, or if a newer request or another sort has replaced
    // this one.
    if (!window || m_orderRequests.value(window) != generation)
        return;
    m_orderRequests.remove(window);
    if (!window->ListSorted || window->ListOrder != PictureOrder::CaptureTime)
        return;
    // The list changed meanwhile (a rename, a delete): its files are read
    // again, most from the store by now.
    if (window->SlideList != from) {
        // Compared as sets: a list that was merely reordered still takes the sorted result, while
        // added, removed or renamed files start a new request.
        if (QSet<QString>(window->SlideList.cbegin(), window->SlideList.cend()) !=
            QSet<QString>(from.cbegin(), from.cend())) {
            requestCaptureOrder(window, false);
            return;
        }
    }
    const bool valid = window->SlideIndex >= 0 && window->SlideIndex < window->SlideList.size();
    // Remembered by path before the list is replaced, since the index means another picture
    // afterwards. If it is not found, indexOf gives -1 and the window falls back to entry 0.
    const QString current = valid ? window->SlideList[window->SlideIndex] : QString();
    window->SlideList = sorted;
    // A window just opened that has not been stepped starts at the earliest
    // picture; any other stays on its own.
    if (opening && window->SlideIndex == 0)
        window->SlideIndex = 0;
    else if (valid)
        window->SlideIndex = int(std::max<qsizetype>(0, sorted.indexOf(current)));
    window->followList();
    Q_EMIT listReordered(window);
}

void SlideShow::checkOrderItem() {
    QAction* item = m_order == PictureOrder::Name          ? m_controls.sortByName
                    : m_order == PictureOrder::CaptureTime ? m_controls.sortByCaptureTime
                                                           : m_controls.sortByPath;
    // The order items may be null, so a missing one is skipped.
    if (item)
        item->setChecked(true);
}

// Sets the order for sorts still to come; windows already open are not sorted again here.
void SlideShow::readSettings(SettingsStore& settings) {
    m_order = pictureOrderFromSetting(settings.read(kSortBySetting).value_or(QString()));
    checkOrderItem();
}

// Reads the choice from the checked item, with path order when neither of the others is checked,
// stores it and sorts the open windows again, keeping each on its current picture.
void SlideShow::sortByChosen() {
    const PictureOrder chosen =
        m_controls.sortByName && m_controls.sortByName->isChecked() ? PictureOrder::Name
        : m_controls.sortByCaptureTime && m_controls.sortByCaptureTime->isChecked()
            ? PictureOrder::CaptureTime
            : PictureOrder::Path;
    m_order = chosen;
    checkOrderItem();
    SettingsStore().write(kSortBySetting, pictureOrderSetting(chosen));
    for (TFrmSlide* window : m_windows.slideWindows()) {
        if (!window->ListSorted)
            continue;
        const bool valid = window->SlideIndex >= 0 && window->SlideIndex < window->SlideList.size();
        const QString current = valid ? window->SlideList[window->SlideIndex] : QString();
        sortWindow(window, false);
        // For capture time the list has not moved yet, so this keeps the place for now;
        // applyCaptureOrder finds it again when the result comes.
        if (valid)
            window->SlideIndex = int(std::max<qsizetype>(0, window->SlideList.indexOf(current)));
        window->followList();
    }
}

void SlideShow::openPaths(const QStringList& paths, const std::function<void()>& afterEach) {
    for (const QString& path : paths) {
        TFrmSlide* window = m_windows.createSlideWindow();
        addToSlideList(path, window);
        fillAndShow(window);
        if (afterEach)
            afterEach();
    }
}

void SlideShow::openInOneWindow(const QStringList& paths) {
    TFrmSlide* window = m_windows.createSlideWindow();
    // Appends from last to first: paths a, b, c go in as c, b, a, which is the order shown when
    // sorting is off.
    for (qsizetype i = paths.size() - 1; i >= 0; --i)
        addToSlideList(paths[i], window);
    fillAndShow(window);
    applyNavigationRule(window->SlideList.size());
}

void SlideShow::randomClicked() {
    // Reseeds on each click, whether random order is being switched on or off.
    RandomSource::instance().reseedFromTimeOfDay();
    RandomOrder = m_controls.random->isChecked();
}

// The shared controls act on the active window; an error ends the command
// with its box, as for any other command.
void SlideShow::onActive(void (TFrmSlide::*command)()) {
    // Does nothing when no slide window is active.
    if (TFrmSlide* w = m_windows.activeSlide())
        guarded([w, command] { (w->*command)(); }, m_errorParent);
}

void SlideShow::rewind() {
    onActive(&TFrmSlide::SBRewClick);
}

void SlideShow::back() {
    onActive(&TFrmSlide::SBBackClick);
}

void SlideShow::play() {
    onActive(&TFrmSlide::SBPlayClick);
}

void SlideShow::next() {
    onActive(&TFrmSlide::SBNextClick);
}

void SlideShow::forward() {
    onActive(&TFrmSlide::SBFrwrdClick);
}

void SlideShow::delayChanged() {
    onActive(&TFrmSlide::CBtimeChange);
}

void SlideShow::setFilter(int item) {
    // Keeps the cast below within the known filters; the same numbers index filterItems when a
    // window is activated.
    if (item < 0 || item >= kRatingFilterCount)
        return;
    if (TFrmSlide* w = m_windows.activeSlide())
        guarded([w, item] { w->setFilter(RatingFilter(item)); }, m_errorParent);
}
