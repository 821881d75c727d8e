// The main window's clip list.

#include "console/unit1.h"

void TForm1::RefreshClipList() {
    clip_list.clear();
    clip_list.scan();
}
