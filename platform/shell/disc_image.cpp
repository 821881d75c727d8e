/*
 * Writes a folder as an ISO 9660 session onto a blank medium and then verifies it. burn_folder
 * holds the process-wide burn lock while write_session grabs the drive, builds the tree with
 * add_folder (recording every added entry), prepares the disc and runs the write. check_session
 * then reads the disc twice, each time on a fresh grab: first without Rock Ridge, then with it.
 * Each pass compares the tree against the recorded entries, and the second pass also compares
 * every file's bytes. burn_to_image runs the same path through a "stdio:" address on a temporary
 * file, which is renamed over the target only after verification. The shared burn_progress carries
 * step names, fractions and cancellation.
 */
#include "platform/shell/disc_image.h"

#include "platform/shell/disc_libraries.h"
#include "platform/win32/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tvx::shell::disc {
namespace {

namespace fs = std::filesystem;

constexpr const char* volume_id = "TARVEX";
constexpr int iso_level = 3; // 31-character names, files of any size
constexpr auto poll_period = std::chrono::milliseconds(50);
// Buffer size for each side of the content comparison, 65536 bytes.
constexpr std::size_t compare_chunk = 1 << 16;

const char* const step_writing = "Запись диска";
const char* const step_checking = "Проверка записанного диска";

// One entry of the folder as it goes onto the disc.
struct staged_entry {
    std::string disc_path; // "/name" or "/folder/name"
    fs::path source;
    bool folder = false;
    std::uintmax_t size = 0;
};

result failed(std::string reason) {
    return {outcome::failed, std::move(reason)};
}

// Draining the library queues gives the newest message, which is appended to the caller's text;
// with no message, the text stays as it is.
result failed_with_library_reason(const std::string& what) {
    std::string detail = last_library_message();
    return failed(detail.empty() ? what : what + ": " + detail);
}

// Owns one reference to an IsoImage filled through out(). Copying is deleted so the unref happens
// exactly once.
class image_ref {
public:
    image_ref() = default;
    ~image_ref() {
        if (image_) iso_image_unref(image_);
    }
    image_ref(const image_ref&) = delete;
    image_ref& operator=(const image_ref&) = delete;
    IsoImage** out() { return &image_; }
    IsoImage* get() const { return image_; }

private:
    IsoImage* image_ = nullptr;
};

// Reads the image on the drive; nothing when there is none that the libraries can read.
bool read_image(drive_grab& drive, int extensions, image_ref& image) {
    isoburn_read_opts* options = nullptr;
    if (isoburn_ropt_new(&options, 0) <= 0) return false;
    isoburn_ropt_set_extensions(options, extensions);
    bool ok = isoburn_read_image(drive.get(), options, image.out()) > 0;
    isoburn_ropt_destroy(&options, 0);
    return ok;
}

// Adds the folder's regular files and folders below parent, in name order.
bool add_folder(IsoImage* image, IsoDir* parent, const fs::path& folder, const std::string& prefix,
                std::vector<staged_entry>& entries, std::string& reason) {
    // All entries are collected first, so an iteration error fails the whole call before anything
    // at this level is added.
    std::error_code error;
    std::vector<fs::directory_entry> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(*it);
    if (error) {
        reason = "папка для записи не читается: " + error.message();
        return false;
    }
    // Sorting by file name makes the order of additions and of entries the same from one run to
    // the next.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& item : found) {
        // symlink_status does not follow links, so a link is neither a directory nor a regular
        // file and is skipped. An entry whose status cannot be read is skipped silently.
        const fs::file_status status = item.symlink_status(error);
        if (error) continue;
        const std::string name = item.path().filename().string();
        // For example, prefix "/docs" and name "a.txt" give "/docs/a.txt". Top-level entries get
        // prefix "", so they start with a single slash.
        staged_entry entry{prefix + "/" + name, item.path(), fs::is_directory(status), 0};
        if (entry.folder) {
            IsoDir* sub = nullptr;
            if (iso_tree_add_new_dir(parent, name.c_str(), &sub) < 0) {
                reason = "в образ не добавлена папка " + name;
                return false;
            }
            // The folder is recorded before its contents, so entries stay in pre-order. A failure
            // deeper in the tree returns false with reason already set.
            entries.push_back(entry);
            if (!add_folder(image, sub, item.path(), entry.disc_path, entries, reason)) return false;
        } else if (fs::is_regular_file(status)) {
            // The size is taken now; same_content later compares against it, so a file that
            // changes size after staging fails the check.
            entry.size = item.file_size(error);
            if (error ||
                iso_tree_add_new_node(image, parent, name.c_str(), item.path().c_str(), nullptr) < 0) {
                reason = "в образ не добавлен файл " + name;
                return false;
            }
            entries.push_back(entry);
        }
    }
    return true;
}

// Polls every millisecond, so run_write's status loop starts only after the drive has left the
// spawning state.
void wait_while_spawning(burn::burn_drive* drive) {
    while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs the prepared write, reporting sectors written. A cancel stops the image producer, which ends
// the write: burn_drive_cancel is not used, as libburn keeps its flag on the drive slot and a later
// grab of that slot then fails every read.
bool run_write(drive_grab& drive, ::burn_disc* disc, burn_progress& progress) {
    // A cancel that arrives before the write still cancels the prepared write, so nothing keeps
    // the drive.
    if (progress.cancel_requested()) {
        isoburn_cancel_prepared_write(drive.get(), nullptr, 0);
        return false;
    }
    burn::burn_drive* d = libburn(drive.get());
    burn::burn_write_opts* options = burn::burn_write_opts_new(d);
    // Multi-session is off so the disc is closed, and underrun protection is on.
    burn::burn_write_opts_set_multi(options, 0);
    burn::burn_write_opts_set_underrun_proof(options, 1);
    isoburn_disc_write(isoburn(options), disc);
    burn::burn_write_opts_free(options);
    wait_while_spawning(d);
    bool cancelled = false;
    burn::burn_progress state{};
    // Polls every 50 ms until the drive is idle. Sector 1500 of 3000 reports 0.5. The cancelled
    // flag makes sure the prepared write is cancelled at most once.
    while (burn::burn_drive_get_status(d, &state) != burn::BURN_DRIVE_IDLE) {
        if (state.sectors > 0) progress.set_fraction(double(state.sector) / state.sectors);
        if (progress.cancel_requested() && !cancelled) {
            isoburn_cancel_prepared_write(drive.get(), nullptr, 0);
            cancelled = true;
        }
        std::this_thread::sleep_for(poll_period);
    }
    // A cancelled write never counts as written. The session is activated only after wrote_well
    // returns 1.
    bool wrote = !cancelled && isoburn_drive_wrote_well(drive.get()) == 1;
    if (wrote)
        wrote = isoburn_activate_session(drive.get()) > 0;
    else if (!cancelled)
        isoburn_cancel_prepared_write(drive.get(), nullptr,
                                      0); // ends the image producer, or it holds the drive
    // The sync after the write runs on every path.
    isoburn_sync_after_write(drive.get(), nullptr, 0);
    return wrote;
}

result write_session(const std::string& folder, const std::string& address,
                     std::vector<staged_entry>& entries, burn_progress& progress) {
    progress.begin_step(step_writing);
    std::string reason;
    // The grab lasts until write_session returns; drive_grab's destructor releases it.
    auto drive = drive_grab::acquire(address, reason);
    if (!drive) return failed(reason);
    // Only a blank medium goes on. An empty drive gets its own reason, and every other status gets
    // the reason that a blank disc is needed.
    switch (isoburn_disc_get_status(drive->get())) {
    case burn::BURN_DISC_BLANK:
        break;
    case burn::BURN_DISC_EMPTY:
        return failed("в приводе нет диска");
    default:
        return failed("диск в приводе уже записан или не подходит: нужен чистый диск");
    }

    image_ref image;
    if (!read_image(*drive, 0, image)) return failed_with_library_reason("образ диска не создан");
    // Links are not followed, which matches add_folder skipping them.
    iso_tree_set_follow_symlinks(image.get(), 0);
    iso_image_set_volume_id(image.get(), volume_id);
    if (!add_folder(image.get(), iso_image_get_root(image.get()), folder, "", entries, reason))
        return failed(reason);

    isoburn_imgen_opts* options = nullptr;
    if (isoburn_igopt_new(&options, 0) <= 0) return failed_with_library_reason("образ диска не создан");
    isoburn_igopt_set_level(options, iso_level);
    isoburn_igopt_set_extensions(options, isoburn_igopt_rockridge | isoburn_igopt_joliet);
    ::burn_disc* disc = nullptr;
    // The generation options are destroyed before the prepare result is checked, so they go on
    // both paths.
    bool prepared = isoburn_prepare_disc(drive->get(), &disc, options) > 0;
    isoburn_igopt_destroy(&options, 0);
    if (!prepared) return failed_with_library_reason("образ диска не создан");

    bool wrote = run_write(*drive, disc, progress);
    // The prepared disc is freed whether or not the write worked.
    burn::burn_disc_free(libburn(disc));
    // Cancellation is checked before the write result, so a cancel reports cancelled rather than
    // failed.
    if (progress.cancel_requested()) return {outcome::cancelled, {}};
    if (!wrote) return failed_with_library_reason("диск не записан");
    return {outcome::written, {}};
}

// Loops over short reads: a request for 65536 bytes may return 40000 and then 25536. EINTR is
// retried. End of file before size is reached, or any other error, returns false.
bool read_exactly(int fd, char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        size -= std::size_t(got);
    }
    return true;
}

bool same_content(IsoFile* file, const staged_entry& entry, std::uintmax_t& compared, std::uintmax_t total,
                  burn_progress& progress) {
    // A size mismatch fails before either file is opened.
    if (std::uintmax_t(iso_file_get_size(file)) != entry.size) return false;
    const int source = tvx::win32::open_regular(entry.source, O_RDONLY);
    IsoStream* stream = iso_file_get_stream(file);
    if (source < 0 || !stream || iso_stream_open(stream) < 0) {
        if (source >= 0) ::close(source);
        return false;
    }
    std::vector<char> on_disc(compare_chunk), original(compare_chunk);
    bool same = true;
    // A 150000-byte file is read in chunks of 65536, 65536 and 18928. compared accumulates across
    // files, so the fraction spans the whole check. A cancel turns same false; check_session tells
    // a cancel apart from a mismatch by checking cancel_requested. A zero-size file skips the loop
    // and counts as the same.
    for (std::uintmax_t left = entry.size; same && left > 0;) {
        std::size_t want = std::size_t(std::min<std::uintmax_t>(left, compare_chunk));
        int got = iso_stream_read(stream, on_disc.data(), want);
        same = got == int(want) && read_exactly(source, original.data(), want) &&
               std::equal(on_disc.begin(), on_disc.begin() + got, original.begin()) &&
               !progress.cancel_requested();
        left -= want;
        compared += want;
        if (total > 0) progress.set_fraction(double(compared) / double(total));
    }
    iso_stream_close(stream);
    ::close(source);
    return same;
}

// Counts every node below the folder, recursively, without the folder itself. If the children
// cannot be listed, it returns 0.
std::size_t count_nodes(IsoDir* folder) {
    std::size_t count = 0;
    IsoDirIter* it = nullptr;
    if (iso_dir_get_children(folder, &it) < 0) return 0;
    for (IsoNode* node = nullptr; iso_dir_iter_next(it, &node) == 1;) {
        ++count;
        if (iso_node_get_type(node) == LIBISO_DIR) count += count_nodes(reinterpret_cast<IsoDir*>(node));
    }
    iso_dir_iter_free(it);
    return count;
}

// The tree read with the given extensions holds exactly the entries, by name and kind.
bool same_tree(IsoImage* image, const std::vector<staged_entry>& entries) {
    // The equal count together with every path existing as the right kind means there are no extra
    // names on the disc.
    if (count_nodes(iso_image_get_root(image)) != entries.size()) return false;
    return std::all_of(entries.begin(), entries.end(), [image](const staged_entry& entry) {
        IsoNode* node = nullptr;
        if (iso_tree_path_to_node(image, entry.disc_path.c_str(), &node) != 1) return false;
        return iso_node_get_type(node) == (entry.folder ? LIBISO_DIR : LIBISO_FILE);
    });
}

// Reads the disc's tree with the given extensions and compares its names with the entries. Each
// reading has a drive grab of its own: libisoburn loses the data cache of an image that is read
// over on the same grab.
result check_tree(const std::string& address, int extensions, const std::vector<staged_entry>& entries,
                  const std::function<result(IsoImage*)>& check_more) {
    std::string reason;
    auto drive = drive_grab::acquire(address, reason);
    if (!drive) return failed("записанный диск не читается: " + reason);
    image_ref image;
    if (!read_image(*drive, extensions, image))
        return failed_with_library_reason("записанный диск не читается");
    if (!same_tree(image.get(), entries)) {
        // The message depends on which pass failed, told apart by the Rock Ridge bit.
        return failed(extensions & isoburn_ropt_norock
                          ? "на записанном диске нет всех имён файлов для Windows"
                          : "на записанном диске не все файлы");
    }
    return check_more(image.get());
}

result check_session(const std::string& address, const std::vector<staged_entry>& entries,
                     burn_progress& progress) {
    progress.begin_step(step_checking);
    // The first pass checks names and kinds only.
    auto names_only = [](IsoImage*) { return result{outcome::written, {}}; };
    result joliet = check_tree(address, isoburn_ropt_norock | isoburn_ropt_nomd5, entries, names_only);
    if (joliet.status != outcome::written) return joliet;

    // Folders have size 0, so total is the byte count of the files. check_more runs only after
    // same_tree found every path with the right kind in this same image, so each lookup below
    // finds a file node.
    return check_tree(address, isoburn_ropt_nomd5, entries, [&](IsoImage* image) {
        std::uintmax_t total = 0, compared = 0;
        for (const auto& entry : entries)
            total += entry.size;
        for (const auto& entry : entries) {
            if (entry.folder) continue;
            IsoNode* node = nullptr;
            iso_tree_path_to_node(image, entry.disc_path.c_str(), &node);
            bool same = same_content(reinterpret_cast<IsoFile*>(node), entry, compared, total, progress);
            if (progress.cancel_requested()) return result{outcome::cancelled, {}};
            if (!same) return failed("файл на диске отличается от записанного: " + entry.disc_path);
        }
        // Set to 1.0 so a folder with no bytes to compare still ends at full progress.
        progress.set_fraction(1.0);
        return result{outcome::written, {}};
    });
}

result burn_folder(const std::string& folder, const std::string& address, burn_progress& progress) {
    if (!libraries_ready()) return failed("библиотеки записи дисков не запустились");
    // The lock covers both the write and the check. Draining the queues first means failure
    // reasons come only from this burn.
    std::lock_guard one_burn(burn_lock());
    discard_library_messages();
    std::vector<staged_entry> entries;
    result written = write_session(folder, address, entries, progress);
    if (written.status != outcome::written) return written;
    return check_session(address, entries, progress);
}

} // namespace

result burn_to_drive(const std::string& folder, const std::string& drive, burn_progress& progress) {
    return burn_folder(folder, drive, progress);
}

result burn_to_image(const std::string& folder, const std::string& image_file, burn_progress& progress) {
    // A name of its own beside the image, made with the permissions any new file of the user gets. One
    // left by a burn that was killed (a disc's worth of disk) goes first.
    const fs::path image_path(image_file);
    // A bare name such as "disc.iso" uses "." as the folder, and stale "disc.iso.part" leftovers
    // are removed there.
    const std::string image_folder = image_path.has_parent_path() ? image_path.parent_path().string() : ".";
    tvx::win32::remove_stale_partials(image_folder, image_path.filename().string() + ".part", "");
    std::string temporary;
    int fd = -1;
    // Up to 100 names are tried with O_EXCL, each built from the attempt number. The loop stops at
    // the first error other than EEXIST. Only the empty file is needed; the engine reaches it
    // through the "stdio:" address.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = image_file + tvx::win32::partial_name(".part", std::to_string(attempt), "");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        return failed("файл образа не создан: " + std::error_code(errno, std::generic_category()).message());
    ::close(fd);
    result outcome_of_burn = burn_folder(folder, "stdio:" + temporary, progress);
    std::error_code error;
    // The temporary file is renamed only after a verified write. On a rename failure or any other
    // outcome, it is removed and the removal error is ignored.
    if (outcome_of_burn.status == outcome::written) {
        fs::rename(temporary, image_file, error);
        if (!error) return outcome_of_burn;
        outcome_of_burn = failed("образ не переименован в " + image_file + ": " + error.message());
    }
    fs::remove(temporary, error);
    return outcome_of_burn;
}

} // namespace tvx::shell::disc
