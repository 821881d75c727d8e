#pragma once
// For a fuzz target whose code under test takes a path: every input goes through one temporary file
// of this process, made when the target starts and removed when it ends. Any failure to make or
// write the file aborts, so that no input is tested against the bytes of another.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tvx::test {

class fuzz_input_file {
public:
    // The file is "/tmp/" + name + "-XXXXXX", made empty.
    explicit fuzz_input_file(const std::string& name) : path_("/tmp/" + name + "-XXXXXX") {
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) std::abort();
        ::close(fd);
    }
    ~fuzz_input_file() { ::unlink(path_.c_str()); }
    fuzz_input_file(const fuzz_input_file&) = delete;
    fuzz_input_file& operator=(const fuzz_input_file&) = delete;

    // Replaces the file's bytes by the input's; the file's path.
    const char* store(const std::uint8_t* data, std::size_t size) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) std::abort();
            done += std::size_t(n);
        }
        ::close(fd);
        return path_.c_str();
    }

private:
    std::string path_;
};

} // namespace tvx::test
