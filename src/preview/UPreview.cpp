#include "preview/UPreview.h"

TFormPreview* FormPreview = nullptr;

TFormPreview::TFormPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormPreview"));
    setWindowTitle(QStringLiteral("Full screen Preview"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}
