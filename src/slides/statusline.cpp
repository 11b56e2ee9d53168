/*
 * Fills the labels of a status bar from the followed picture window and from the shared photo
 * reads. Everything goes through describe, which rewrites all labels whenever the window, its
 * trouble, a rating or the facts change. A new path also starts the way to its facts: wait for the
 * decode, let the delay run out, ask for them, then describe again when they arrive. The current
 * path decides which arriving facts matter.
 */
#include "slides/statusline.h"

#include "common/pathparts.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/photoreads.h"

#include <QLabel>
#include <QStatusBar>
#include <cmath>

namespace {

QLabel* field(QStatusBar* bar, const char* name, int stretch) {
    auto* label = new QLabel(bar);
    label->setObjectName(QLatin1String(name));
    // A file name that looks like markup must appear as written, not be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    bar->addWidget(label, stretch);
    return label;
}

// Without trailing zeros: "5.6", "8", "50".
QString number(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // Only zeros after a decimal point may go: "8.0" becomes "8", while "50" has no point and
    // keeps its zero.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// "1/250 s  f/5.6  ISO 200  50 mm  2024-05-01 12:34:56", with what the photo records.
QString factsLine(const PhotoFacts& facts) {
    QStringList parts;
    if (facts.exposureSeconds > 0) {
        // Short exposures read as fractions: 0.004 s gives 1 / 0.004 = 250, so "1/250 s". From
        // half a second on the value is written out, as "0.5 s" or "2 s".
        if (facts.exposureSeconds < 0.5)
            parts << QStringLiteral("1/%1 s").arg(std::lround(1.0 / facts.exposureSeconds));
        else
            parts << number(facts.exposureSeconds, 1) + QStringLiteral(" s");
    }
    if (facts.aperture > 0)
        parts << QStringLiteral("f/") + number(facts.aperture, 1);
    if (facts.iso > 0)
        parts << QStringLiteral("ISO %1").arg(facts.iso);
    if (facts.focalLengthMm > 0)
        parts << number(facts.focalLengthMm, facts.focalLengthMm < 10 ? 1 : 0) +
                     QStringLiteral(" mm");
    if (facts.captured.isValid())
        parts << facts.captured.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return parts.join(QStringLiteral("  "));
}

} // namespace

StatusLine::StatusLine(QStatusBar* bar) : m_bar(bar) {
    Name = field(bar, "StatusName", 1);
    Position = field(bar, "StatusPosition", 0);
    Rating = field(bar, "StatusRating", 0);
    Size = field(bar, "StatusSize", 0);
    Facts = field(bar, "StatusFacts", 0);
    Trouble = field(bar, "StatusTrouble", 0);
    // A rating can change the position and count as well as the rating label, so the whole line is
    // described again.
    connect(&PhotoReads::shared(), &PhotoReads::ratingsChanged, this, &StatusLine::describe);
    connect(&PhotoReads::shared(), &PhotoReads::factsRead, this, &StatusLine::factsRead);
    m_factsDelay.setSingleShot(true);
    m_factsDelay.setInterval(kFactsDelayMs);
    connect(&m_factsDelay, &QTimer::timeout, this, &StatusLine::askFacts);
    describe();
}

void StatusLine::follow(TFrmSlide* slide) {
    // Without this, the window followed before would go on triggering describe, and following the
    // same window twice would connect it twice.
    QObject::disconnect(m_troubleWatch);
    m_slide = slide;
    // A decode that ends after the show finds the trouble late.
    if (slide)
        m_troubleWatch =
            connect(slide, &TFrmSlide::pictureTroubleChanged, this, &StatusLine::describe);
    describe();
}

void StatusLine::tell(const QString& line) {
    m_bar->showMessage(line, kTellMs);
}

void StatusLine::factsRead(const QString& path) {
    if (path == m_path)
        describe();
}

void StatusLine::askFacts() {
    // The wait is over for this path; a later arrival of the same picture must not start the delay
    // again.
    QObject::disconnect(m_waiting);
    if (!m_path.isEmpty())
        PhotoReads::shared().wantFacts(m_path);
}

void StatusLine::describe() {
    TFrmSlide* slide = m_slide;
    const bool shows =
        slide && slide->SlideIndex >= 0 && slide->SlideIndex < slide->SlideList.size();
    const QString path = shows ? slide->SlideList[slide->SlideIndex] : QString();
    // Describing the same path again, as after a rating change, leaves a running wait or delay
    // alone. A new path cancels both, so the old picture's wait cannot lead to a request.
    if (path != m_path) {
        QObject::disconnect(m_waiting);
        m_factsDelay.stop();
        m_path = path;
        // Facts of a picture stepped past are never asked for.
        if (shows && !PhotoReads::shared().facts(path)) {
            // The delay counts from the picture's arrival when it is still being decoded,
            // otherwise from now.
            if (slide->Image1->decoding())
                m_waiting = connect(slide->Image1, &PictureView::pictureArrived,
                                    &m_factsDelay, qOverload<>(&QTimer::start));
            else
                m_factsDelay.start();
        }
    }
    if (!shows) {
        QString why;
        // A list with entries but no valid index is put down to the filter; an empty list has no
        // picture, and without a window the text stays blank.
        if (slide && !slide->SlideList.isEmpty())
            why = hiddenByFilterText(slide->Shown.filter());
        else if (slide)
            why = QStringLiteral("No picture");
        Name->setText(why);
        for (QLabel* l : {Position, Rating, Size, Facts, Trouble})
            l->clear();
        return;
    }
    Name->setText(extractFileName(path));
    const QStringList& list = slide->SlideList;
    // The position counts from 0, hence the 1 added. The ellipsis marks a count that may still
    // shrink, because entries with unread ratings count as shown.
    Position->setText(
        QStringLiteral("%1 / %2%3")
            .arg(slide->Shown.position(list, slide->SlideIndex) + 1)
            .arg(slide->Shown.count(list))
            .arg(slide->Shown.anyUnread(list) ? QStringLiteral(" \u2026") : QString()));
    const std::optional<PhotoFacts> facts = PhotoReads::shared().facts(path);
    std::optional<int> rating = PhotoReads::shared().rating(path);
    Rating->setText(rating ? ratingWords(*rating) : QString());
    const QSize size = slide->pictureSize();
    Size->setText(size.isEmpty() ? QString()
                                 : QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    Facts->setText(facts ? factsLine(*facts) : QString());
    Trouble->setText(slide->pictureTrouble());
}
