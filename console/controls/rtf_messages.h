#pragma once
// The report generator's failure texts (code page 1251, alive for the whole program) and its one way
// of failing.

namespace tvx::controls::rtf {

const char* template_not_open_message();
const char* data_not_open_message();
// Two lines: the report file cannot be had, and the old report may still be open elsewhere.
const char* report_not_open_message();
const char* structure_message();
const char* aborted_message();
const char* write_failed_message();

// Throws VoziZIV_interface::VoziZIV_Error carrying message.
[[noreturn]] void raise(const char* message);

} // namespace tvx::controls::rtf
