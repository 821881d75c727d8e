#pragma once
// Text rasterised once per font and string into a coverage mask, for canvases to blend in colour.

#include <QImage>
#include <list>
#include <string>
#include <string_view>

#include "platform/vcl/graphics.h"

namespace vcl {

struct text_run {
    QImage mask;    // Format_Alpha8 coverage
    int mask_x = 0; // the mask's top-left corner relative to the text cell's
    int mask_y = 0;
    int width = 0; // the cell: advance width and ascent + descent
    int height = 0;
};

// The most recently used runs of one canvas; used by one thread at a time, as the canvas is.
struct text_cache {
    const text_run& get(const TFont& font, std::string_view text);

private:
    struct entry {
        TFont font;
        std::string text;
        text_run run;
    };
    std::list<entry> entries_;
};

} // namespace vcl
