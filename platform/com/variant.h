#pragma once
// The variant the property bag reads values into: empty, a 32-bit integer or a BSTR.

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

using VARTYPE = unsigned short;
enum VARENUM : VARTYPE { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8 };

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BSTR bstrVal;
        LONGLONG llVal;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what v owns (a BSTR) and leaves it empty.
HRESULT VariantClear(VARIANT* v);
