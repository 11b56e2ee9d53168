// Zoom, fit and the size box, acting on the active picture window.
#include "shell/UImgView.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"

#include <QComboBox>

void TForm1::UpdateSizeBox() {}
void TForm1::SBtnZoomInClick() {}
void TForm1::SBtnZoomOutClick() {}
void TForm1::CBSizeChange() {}
void TForm1::SBtnFit2ScreenClick() {}
void TForm1::FitAll2Screen1Click() {}
void TForm1::SBtnScreen2BitmapClick() {}
void TForm1::fitAllFollowUp(TFrmSlide*) {}
