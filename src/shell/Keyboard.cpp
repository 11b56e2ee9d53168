// The keyboard map shared by the frame and every picture window.
#include "shell/UImgView.h"

void TForm1::FormKeyDown(int, Qt::KeyboardModifiers) {}
void TForm1::FormKeyPress(QChar) {}
