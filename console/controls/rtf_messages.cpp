/*
 * Each function converts its UTF-8 text to code page 1251 once, on its first call, into a
 * function-local static string and returns that string's characters, so the pointer stays valid
 * for the program's whole life and later calls cost nothing. raise throws the error carrying such
 * a pointer; callers pass these texts to it.
 */
#include "console/controls/rtf_messages.h"

#include "console/controls/rtf_report.h"
#include "platform/win32/codepage.h"

#include <string>

namespace tvx::controls::rtf {
const char* template_not_open_message() {
    static const std::string text = tvx::win32::utf8_to_cp1251("Не открыт файл шаблона");
    return text.c_str();
}

const char* data_not_open_message() {
    static const std::string text = tvx::win32::utf8_to_cp1251("Не открыт файл данных");
    return text.c_str();
}

const char* report_not_open_message() {
    static const std::string text =
        tvx::win32::utf8_to_cp1251("Не открыт файл отчета.\nВОЗМОЖНО НЕ ЗАКРЫТ СТАРЫЙ ОТЧЕТ.");
    return text.c_str();
}

const char* structure_message() {
    static const std::string text =
        tvx::win32::utf8_to_cp1251("Ошибка в структуре файла шаблона и/или данных");
    return text.c_str();
}

const char* aborted_message() {
    static const std::string text = tvx::win32::utf8_to_cp1251("Создание отчета прервано");
    return text.c_str();
}

const char* write_failed_message() {
    static const std::string text = tvx::win32::utf8_to_cp1251("Ошибка записи в файл отчета");
    return text.c_str();
}

void raise(const char* message) {
    throw VoziZIV_interface::VoziZIV_Error{message};
}

} // namespace tvx::controls::rtf
