#pragma once

#include "platform/picturesink.h"

#include <QImage>
#include <QList>
#include <QString>

// Records what a decoder publishes, and keeps each time the rows it calls
// final, to be compared with what the whole decode gives.
class RowRecorder : public PictureSink {
public:
    void begin(const QImage& buffer) override { m_buffer = buffer; }
    void rowsDone(int rows) override {
        published << rows;
        snapshots << m_buffer.copy(0, 0, m_buffer.width(), rows);
    }
    bool abandoned() const override { return false; }

    // What is wrong with the rows published for `whole`, empty when nothing:
    // counts that grow to its height, the first at most firstAtMost, and
    // every row final when it was called so.
    QString problemsAgainst(const QImage& whole, int firstAtMost) const {
        if (published.isEmpty() || published.last() != whole.height())
            return QStringLiteral("the rows published do not end at the picture's height");
        for (qsizetype i = 1; i < published.size(); ++i)
            if (published[i] <= published[i - 1])
                return QStringLiteral("the published rows went back");
        if (published.first() > firstAtMost)
            return QStringLiteral("the first rows came at %1").arg(published.first());
        for (const QImage& top : snapshots)
            if (top != whole.copy(0, 0, whole.width(), top.height()))
                return QStringLiteral("rows changed after they were published");
        return {};
    }

    QList<int> published;
    QList<QImage> snapshots;

private:
    QImage m_buffer;
};
