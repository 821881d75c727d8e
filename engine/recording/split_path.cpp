/*
 * Splits a path in place from its end: the text after the last dot becomes the extension, and the
 * file part, cut at its first dot, becomes the name. "d\a.b.c" gives "c" and "a".
 */
#include "engine/recording/split_path.h"

#include "engine/core/string.h"

#include <cstring>

void split_path(char* text, string_t* extension, string_t* name) {
    bool dot_seen = false;
    for (char* p = text + std::strlen(text); p != text;) {
        --p;
        if (*p == '.') {
            if (!dot_seen && extension) extension->assign_narrow(p + 1);
            dot_seen = true;
            *p = 0;
        } else if (*p == '\\' || *p == '/') {
            if (name) name->assign_narrow(p + 1);
            return;
        }
    }
    if (name) name->assign_narrow(text);
}
