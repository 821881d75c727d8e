#pragma once
// The GDI device-context and bitmap calls the system makes, over the canvases and bitmaps of this layer.
// A device context is a canvas's Handle, a bitmap handle is a TBitmap's Handle; both stay valid as long
// as their owner lives.

#include "platform/win32/types.h"

struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
using HGDIOBJ = void*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

#define TRANSPARENT 1
#define OPAQUE 2
#define CLR_INVALID 0xFFFFFFFF
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct POLYTEXTA {
    int x;
    int y;
    UINT n;
    LPCSTR lpstr;
    UINT uiFlags;
    RECT rcl;
    int* pdx;
};

// Fills up to size bytes of a BITMAP or DIBSECTION for a bitmap handle and returns the bytes written:
// sizeof(DIBSECTION) only for a DIB section asked for a whole DIBSECTION, sizeof(BITMAP) for a bitmap
// asked for at least a BITMAP, 0 for a null handle or a smaller buffer.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
#define GetObject GetObjectA

// Background mode for text (TRANSPARENT or OPAQUE); returns the previous mode, 0 for a null context.
int SetBkMode(HDC dc, int mode);
// Text colour of the context; returns the previous colour, CLR_INVALID for a null context.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);

// Draws count bytes of code page 1251 text with its cell's top-left corner at (x, y), in the font of the
// canvas the context belongs to, the context's text colour and background mode.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
// TextOutA for each entry in turn; FALSE when one fails.
BOOL PolyTextOutA(HDC dc, const POLYTEXTA* texts, int count);

// Device capabilities, for GetDeviceCaps.
#define HORZRES 8           // width of the printable area (the canvas), pixels
#define VERTRES 10          // its height
#define LOGPIXELSX 88       // pixels per inch across
#define LOGPIXELSY 90       // and down
#define PHYSICALWIDTH 110   // width of the paper, device pixels (a canvas on memory: HORZRES)
#define PHYSICALHEIGHT 111  // height of the paper
#define PHYSICALOFFSETX 112 // where the printable area begins on the paper
#define PHYSICALOFFSETY 113

// One capability of the context's device; 0 for a null context or an index not listed above.
int GetDeviceCaps(HDC dc, int index);

// Scales a rectangle of an uncompressed 24- or 32-bit DIB (bottom-up for a positive height: its source
// origin is then the bottom-left corner) onto the rectangle of the context's canvas, nearest pixel,
// clipped; on a printer's page, smoothly scaled. Only DIB_RGB_COLORS and SRCCOPY; returns the source rows
// used, 0 on failure.
int StretchDIBits(HDC dc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src, int y_src,
                  int src_width, int src_height, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
