#include "slides/SlideShow.h"

#include "common/errorguard.h"
#include "common/pathparts.h"
#include "common/randomsource.h"
#include "slides/UMDISlide.h"
#include "slides/folderlist.h"
#include "slides/listfile.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QToolButton>

SlideShow::SlideShow(SlideWindows& windows, const SlideControls& controls, QWidget* errorParent)
    : m_windows(windows), m_controls(controls), m_errorParent(errorParent) {}

bool SlideShow::loops() const {
    return m_controls.loop->isChecked();
}

QString SlideShow::delayText() const {
    return m_controls.delay->currentText();
}

void SlideShow::resetDelay() {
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
    const qsizetype index = slide->SlideIndex;
    const qsizetype count = slide->SlideList.size();
    m_controls.back->setEnabled(index > 0);
    m_controls.rewind->setEnabled(index > 0);
    const bool atEnd = index >= count - 1;
    m_controls.next->setEnabled(!atEnd);
    m_controls.forward->setEnabled(!atEnd);
}

void SlideShow::windowActivated(TFrmSlide* slide) {
    applyNavigationRule(slide->SlideList.size());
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
        Q_EMIT listFileRead(lines.isEmpty() ? QString() : extractFileDir(lines.last()));
        break;
    }
    }
    applyNavigationRule(window->SlideList.size());
}

void SlideShow::fillAndShow(TFrmSlide* window) {
    window->ListSorted = m_controls.sortList->isChecked();
    if (window->ListSorted)
        sortPathList(window->SlideList);
    window->SlideIndex = 0;
    window->ShowCurrentPicture();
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
    for (qsizetype i = paths.size() - 1; i >= 0; --i)
        addToSlideList(paths[i], window);
    fillAndShow(window);
    applyNavigationRule(window->SlideList.size());
}

void SlideShow::randomClicked() {
    RandomSource::instance().reseedFromTimeOfDay();
    RandomOrder = m_controls.random->isChecked();
}

// The shared controls act on the active window; an error ends the command
// with its box, as for any other command.
void SlideShow::onActive(void (TFrmSlide::*command)()) {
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
