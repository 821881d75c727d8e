#pragma once
// The running GDI+: whether it is started, and the counts the test seam reports.

namespace tvx::gdiplus {

bool started();
void graphics_made();
void graphics_deleted();

} // namespace tvx::gdiplus
