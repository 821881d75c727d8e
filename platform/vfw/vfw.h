#pragma once
// Video for Windows as this system uses it: AVIFile for writing and reading clips (avifile.h) and the
// compression manager with its codecs (icm.h).

#include "platform/vfw/avifile.h"
#include "platform/vfw/icm.h"
