/*
 * VariantInit zeroes a VARIANT; VariantClear frees its BSTR if it holds one, then zeroes it.
 */
#include "platform/com/variant.h"

#include <cstring>

void VariantInit(VARIANT* v) {
    if (v) std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}
