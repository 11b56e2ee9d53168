// The commands that rename, copy, move and delete the current picture file.
#include "shell/UImgView.h"

void TForm1::Rename1Click() {}
void TForm1::SBCopyClick() {}
void TForm1::ShortcutClick() {}
void TForm1::Delete1Click() {}
