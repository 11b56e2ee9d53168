#include "slides/statusline.h"

#include "common/pathparts.h"
#include "slides/UMDISlide.h"

#include <QLabel>
#include <QStatusBar>

namespace {

QLabel* field(QStatusBar* bar, const char* name, int stretch) {
    auto* label = new QLabel(bar);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    bar->addWidget(label, stretch);
    return label;
}

} // namespace

StatusLine::StatusLine(QStatusBar* bar) : m_bar(bar) {
    Name = field(bar, "StatusName", 1);
    Position = field(bar, "StatusPosition", 0);
    Rating = field(bar, "StatusRating", 0);
    Size = field(bar, "StatusSize", 0);
    Facts = field(bar, "StatusFacts", 0);
    describe();
}

void StatusLine::follow(TFrmSlide* slide) {
    m_slide = slide;
    describe();
}

void StatusLine::tell(const QString& line) {
    m_bar->showMessage(line, kTellMs);
}

void StatusLine::describe() {
    const TFrmSlide* slide = m_slide;
    const bool shows =
        slide && slide->SlideIndex >= 0 && slide->SlideIndex < slide->SlideList.size();
    if (!shows) {
        Name->setText(slide ? QStringLiteral("No picture") : QString());
        for (QLabel* l : {Position, Rating, Size, Facts})
            l->clear();
        return;
    }
    Name->setText(extractFileName(slide->SlideList[slide->SlideIndex]));
    Position->setText(
        QStringLiteral("%1 / %2").arg(slide->SlideIndex + 1).arg(slide->SlideList.size()));
    const QSize size = slide->pictureSize();
    Size->setText(size.isEmpty() ? QString()
                                 : QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
}
