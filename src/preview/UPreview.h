#pragma once

#include <QWidget>

// The full-screen preview of the current picture.
class TFormPreview : public QWidget {
    Q_OBJECT
public:
    explicit TFormPreview(QWidget* parent = nullptr);
};

extern TFormPreview* FormPreview;
