#pragma once
// Marks what libkolbrin.so exports; everything else in the library stays hidden.

#define KOLBRIN_API __attribute__((visibility("default")))
