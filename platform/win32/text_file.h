#pragma once
// Files in the C runtime's text mode as the Windows runtime keeps it (fopen "r", "w", "wx"):
// reading gives each CR LF as one LF and ends at the first Ctrl-Z (code 26), a lone CR staying as it
// is; writing puts out each LF as CR LF. Paths are program paths (paths.h); only regular files open
// (never a folder, a FIFO or a device). Not for use by two threads at once.

#include <cstddef>
#include <memory>
#include <string_view>

namespace tvx::win32 {

class text_file {
public:
    enum class mode {
        read,      // "r": the file must exist
        write,     // "w": created, or emptied when it exists
        write_new, // "wx": created; fails when the name exists
    };

    // Null when the file cannot be opened (the last error says why).
    static std::unique_ptr<text_file> open(std::string_view path, mode m);
    // Closes the file when close() was not called; the result is lost.
    ~text_file();
    text_file(const text_file&) = delete;
    text_file& operator=(const text_file&) = delete;

    // Up to n characters as text mode gives them: n unless the end (or a Ctrl-Z, or an error) came
    // first, as fread.
    std::size_t read(char* buffer, std::size_t n);
    // Up to n characters, ending after the first LF when one comes sooner, as fgets (no terminator
    // is added); 0 at the end.
    std::size_t read_line(char* buffer, std::size_t n);
    // Whether a read has met the end, as feof.
    bool eof() const { return at_end_; }

    // Writes all of text; false once any write has failed (later writes are refused).
    bool write(std::string_view text);
    // Writes out what is buffered, brings a written file to the disk (fsync) and closes it; false when
    // any of it or an earlier write failed. Later calls return false.
    bool close();

private:
    text_file(int fd, mode m);
    bool refill();
    std::size_t read_text(char* buffer, std::size_t n, bool line);
    bool flush();

    int fd_;
    mode mode_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0, len_ = 0;
    bool at_end_ = false;
    bool stopped_ = false;
    bool failed_ = false;
};

} // namespace tvx::win32
