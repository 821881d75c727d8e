#pragma once
// COM strings: BSTR is a counted UTF-16 string whose length sits in front of the text; the text
// is always zero-terminated. A null BSTR is the empty string.

#include "platform/win32/types.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// A new BSTR holding text up to its zero (null for a null text).
BSTR SysAllocString(LPCOLESTR text);
// A new BSTR of length characters copied from text (zeros when text is null).
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
void SysFreeString(BSTR text);
// Characters in text, 0 for null.
UINT SysStringLen(BSTR text);
