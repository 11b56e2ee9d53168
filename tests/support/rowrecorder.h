#pragma once

#include "platform/picturesink.h"

#include <QImage>
#include <QList>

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
    QList<int> published;
    QList<QImage> snapshots;

private:
    QImage m_buffer;
};
