#pragma once
// What every layer reported while a report_capture lived: it takes the place of standard error (and
// of any sink before it) and gives the previous sink back when it goes.

#include "platform/win32/report.h"

#include <mutex>
#include <string>
#include <vector>

namespace tvx::test {

class report_capture {
public:
    report_capture()
        : previous_(tvx::win32::set_report_sink([this](const tvx::win32::report_line& line) {
              std::lock_guard guard(lock_);
              lines_.push_back(line);
          })) {}
    ~report_capture() { tvx::win32::set_report_sink(std::move(previous_)); }
    report_capture(const report_capture&) = delete;
    report_capture& operator=(const report_capture&) = delete;

    std::vector<tvx::win32::report_line> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }
    // The texts reported by one component, in order.
    std::vector<std::string> texts_of(const std::string& who) const {
        std::vector<std::string> texts;
        for (const tvx::win32::report_line& line : lines())
            if (line.who == who) texts.push_back(line.text);
        return texts;
    }

private:
    mutable std::mutex lock_;
    std::vector<tvx::win32::report_line> lines_;
    tvx::win32::report_sink previous_;
};

} // namespace tvx::test
