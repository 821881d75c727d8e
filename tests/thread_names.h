#pragma once
// The names of the process's threads as the system's tools see them (/proc/self/task/*/comm).

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvx::test {

inline std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

inline bool thread_named(const std::string& name) {
    for (const std::string& n : thread_names())
        if (n == name) return true;
    return false;
}

} // namespace tvx::test
