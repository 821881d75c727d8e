#pragma once
// The system's number and time formats, as the regional settings give them to VCL programs: the
// decimal separator of numbers shown and read, and the separator between hours and minutes. This
// system keeps no locale of its own, so they start as "." and ":"; a program or a test may set them.

#include <string>

extern char DecimalSeparator;
extern char TimeSeparator;

// A decimal number with DecimalSeparator as its point (an optional sign, digits, an optional exponent,
// blanks around it); anything else raises EConvertError.
double StrToFloat(const std::string& text);
