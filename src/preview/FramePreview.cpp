// The full-screen toggle and its follow-up after every shown picture.
#include "shell/UImgView.h"

void TForm1::FullScreen1Click() {}
void TForm1::fullScreenFollowUp(TFrmSlide*) {}
