#pragma once
// The task allocator: memory that crosses an interface (format blocks, page lists) and is freed
// by the receiver.

#include <cstddef>

void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);
