#pragma once
// Start-up step that selects code page 1251 for string_t's wide/narrow conversions. string_t
// converts through the layer's own code page table, so the step leaves the process locale (and
// with it number formatting) untouched; it remains for the order of start-up.

void init_locale();
