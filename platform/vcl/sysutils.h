#pragma once
// The base of every exception the layer raises, carrying the user-readable message.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Raised by the text-to-number conversions for text that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

std::string IntToStr(long long value);
// Decimal, or hexadecimal after "$" or "0x"; leading blanks and a sign allowed; the whole rest must be
// digits within 32 bits, else EConvertError.
int StrToInt(const std::string& text);
int StrToIntDef(const std::string& text, int fallback);
// ASCII letters only, as the VCL functions of these names.
std::string LowerCase(const std::string& text);
std::string UpperCase(const std::string& text);
std::string Trim(const std::string& text);
// File-name parts; "\", "/" and ":" end a folder. The extension includes its dot.
std::string ExtractFileExt(const std::string& file_name);
std::string ChangeFileExt(const std::string& file_name, const std::string& extension);
std::string ExtractFileName(const std::string& file_name);
std::string ExtractFilePath(const std::string& file_name);
