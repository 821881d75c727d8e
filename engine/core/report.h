#pragma once
// The engine's diagnostics, one line per event naming the component that reports it ("thread_t",
// "framecap_t"): the system's report seam (platform/win32/report.h) under the engine's names.

#include "platform/win32/report.h"

namespace tvx::core {

using tvx::win32::report;
using tvx::win32::report_line;
using tvx::win32::report_sink;
using tvx::win32::set_report_sink;

} // namespace tvx::core
