/*
 * Gives the command line as a list of texts: the list set by set_command_line while it is
 * non-empty, otherwise the process's own arguments, read once. A mutex guards the replacement, and
 * each call works on its own copy.
 */
#include "platform/vcl/params.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

std::mutex params_lock;
std::vector<std::string> replaced;

// argv of this process: /proc/self/cmdline holds each argument followed by a zero byte.
std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        // The last argument may lack a trailing zero byte.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::vector<std::string> arguments() {
    {
        std::lock_guard lock(params_lock);
        if (!replaced.empty()) return replaced;
    }
    // Read once, at the first call that finds no replacement.
    static const std::vector<std::string> own = process_arguments();
    return own;
}

} // namespace

int ParamCount() {
    const auto args = arguments();
    // For {"prog", "a"} this gives 1; an unreadable command line gives 0.
    return args.empty() ? 0 : int(args.size()) - 1;
}

std::string ParamStr(int i) {
    const auto args = arguments();
    if (i < 0 || std::size_t(i) >= args.size()) return {};
    return args[std::size_t(i)];
}

namespace vcl {

void set_command_line(std::vector<std::string> arguments) {
    std::lock_guard lock(params_lock);
    replaced = std::move(arguments);
}

} // namespace vcl
