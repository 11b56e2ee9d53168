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
    void damaged(int decoded, int height) override {
        damagedRows = decoded;
        damagedHeight = height;
    }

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

    // What is wrong with `cut`, the picture a cut-off file gave, against
    // `whole`, the whole file's: the damage reported, the rows called
    // decoded as whole's (within tolerance for each colour), every row below
    // them grey. A cut that only lost detail reports all rows decoded.
    QString damageAgainst(const QImage& cut, const QImage& whole, int tolerance = 0) const {
        if (cut.size() != whole.size())
            return QStringLiteral("the picture is %1 x %2, not %3 x %4")
                .arg(cut.width())
                .arg(cut.height())
                .arg(whole.width())
                .arg(whole.height());
        if (damagedRows <= 0 || damagedRows > damagedHeight || damagedHeight != whole.height())
            return QStringLiteral("damage reported as %1 of %2 rows")
                .arg(damagedRows)
                .arg(damagedHeight);
        const auto near = [tolerance](QRgb p, QRgb q) {
            return qAbs(qRed(p) - qRed(q)) <= tolerance &&
                   qAbs(qGreen(p) - qGreen(q)) <= tolerance &&
                   qAbs(qBlue(p) - qBlue(q)) <= tolerance && qAlpha(p) == qAlpha(q);
        };
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x) {
                const QRgb got = cut.pixel(x, y);
                if (y < damagedRows ? !near(got, whole.pixel(x, y)) : got != 0xFF808080u)
                    return QStringLiteral("pixel %1,%2 of %3 decoded rows is %4")
                        .arg(x)
                        .arg(y)
                        .arg(damagedRows)
                        .arg(got, 8, 16, QLatin1Char('0'));
            }
        return {};
    }

    QList<int> published;
    int damagedRows = -1;
    int damagedHeight = 0;
    QList<QImage> snapshots;

private:
    QImage m_buffer;
};
