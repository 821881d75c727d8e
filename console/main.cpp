// tarvex: the operator console.

#include "console/winmain.h"

#include "platform/vcl/forms.h"

int main() {
    const int code = WinMain(nullptr, nullptr, nullptr, 0);
    // The windows go before the main unit's globals, which save the settings at exit.
    Application->DestroyComponents();
    return code;
}
