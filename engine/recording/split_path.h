#pragma once
// Splits a file name the way the clip store names its entries.

class string_t;

// Scans `text` (writable, zero-terminated, narrow) from its end. The text behind the last dot goes to
// `extension`; every dot of the file-name part is overwritten with a zero byte in `text`; the text behind
// the last '\' or '/' (or the whole text without one), up to its first zero byte, goes to `name`. So the
// name stops at the file name's first dot. Either output may be null; an output not reached is untouched.
void split_path(char* text, string_t* extension, string_t* name);
