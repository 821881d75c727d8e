#pragma once
// The system's number and time formats, as the regional settings give them to VCL programs: the
// decimal separator of numbers shown and read, and the separator between hours and minutes. This
// system keeps no locale of its own, so they start as "." and ":"; a program or a test may set them.

extern char DecimalSeparator;
extern char TimeSeparator;

