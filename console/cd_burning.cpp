/*
 * Empties the shell's CD staging area, copies each marked clip's video and thumbnail into it, has
 * the shell's burning object burn it, then compares every staged copy with the clip's files in the
 * store and offers to delete the clips that matched. burn_marked_clips drives the whole path:
 * clear_staging (delete_tree, then is_empty_folder) comes first, then stage_clip through
 * stage_file, then burn_staging, then burned_as_stored through same_content, then clear_staging
 * again before the question. Every staging path is built from cd_staging_path, which asks the
 * shell again and rewrites one static buffer on each call.
 */
#include "console/cd_burning.h"

#include "console/clip_files.h"
#include "engine/core/file.h"
#include "platform/com/com.h"
#include "platform/shell/cdburn.h"
#include "platform/shell/shell_folders.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/codepage.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/find.h"
#include "platform/win32/messagebox.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by every call of cd_staging_path: each call overwrites it, so a pointer taken earlier
// shows the newest answer, and "" once the shell has reported no folder.
char staging_path[MAX_PATH];

constexpr const char* thumbnail_subfolder = "thumbnail";
const char* const question_caption = "Внимание";
const char* const delete_question = "Удалить записанные видеоклипы?";
const char* const no_staging_folder = "Папка для записи CD недоступна: диск не записан.";
const char* const staging_not_empty = "Папку для записи CD не удалось очистить: диск не записан.";
const char* const not_staged = "Эти видеоклипы не подготовлены к записи и на диск не попадут:";
const char* const nothing_staged = "Ни один видеоклип не подготовлен к записи: диск не записан.";
const char* const not_deleted = "Эти видеоклипы удалить не удалось:";
const char* const not_as_stored =
    "Эти видеоклипы записаны на диск не такими, как они хранятся, и удалены не будут:";
// 65536 bytes per read; same_content holds two buffers of this size for the whole comparison.
constexpr std::size_t compare_chunk = 1 << 16;

int ask(HWND owner, const std::string& text, UINT type) {
    using tvx::win32::utf8_to_cp1251;
    // The texts here are UTF-8, and MessageBoxA takes the ANSI code page, so both text and caption
    // go through cp1251; warnings share this caption.
    return MessageBoxA(owner, utf8_to_cp1251(text).c_str(), utf8_to_cp1251(question_caption).c_str(), type);
}

void warn(HWND owner, const std::string& text) {
    ask(owner, text, MB_ICONWARNING | MB_OK);
}

// Clip names are kept in cp1251 and converted back so they join the UTF-8 headings; each name
// starts a new line, so a heading plus clips A and B reads "heading\nA\nB".
std::string names_of(std::vector<clipname_t>& clips) {
    std::string names;
    for (auto& clip : clips)
        names += "\n" + tvx::win32::cp1251_to_utf8(clip.name.c_str());
    return names;
}

bool is_dot_entry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool is_empty_folder(const string_t& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder.concat_narrow("\\*.*").c_str(), &found);
    // Only "no match" counts as empty; any other failure, such as a missing folder or no access,
    // counts as not empty, so clear_staging then reports failure.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    // The loop stops at the first entry that is neither "." nor "..", so empty stays true only
    // when every entry seen was a dot entry.
    do
        empty = is_dot_entry(found.cFileName);
    while (empty && FindNextFileA(search, &found));
    FindClose(search);
    return empty;
}

string_t staging_folder() {
    string_t folder;
    folder.assign_narrow(cd_staging_path());
    return folder;
}

string_t staged_video_path(const clipname_t& clip) {
    // Must name the same file that stage_file wrote from the last part of the store's video path,
    // or burned_as_stored finds no copy and keeps the clip.
    return staging_folder().concat_narrow("\\").concat(clip.name).concat_narrow(".avi");
}

string_t staged_thumbnail_path(const clipname_t& clip) {
    return staging_folder()
        .concat_narrow("\\")
        .concat_narrow(thumbnail_subfolder)
        .concat_narrow("\\")
        .concat(clip.name)
        .concat_narrow(".jpg");
}

// Copies a clip's video and thumbnail; a clip that cannot have both leaves neither behind.
bool stage_clip(const cliplist_t& list, const clipname_t& clip) {
    if (!stage_file(clip_video_path(list, clip))) return false;
    // The thumbnail goes into the thumbnail subfolder, the place staged_thumbnail_path later looks
    // for it.
    if (stage_file(clip_thumbnail_path(list, clip), thumbnail_subfolder)) return true;
    DeleteFileA(staged_video_path(clip).c_str());
    return false;
}

// Both files exist and hold the same bytes.
bool same_content(const string_t& a, const string_t& b) {
    file_t first, second;
    // A file that cannot be opened, such as a staged copy that is gone, makes the pair differ,
    // which keeps the clip.
    if (!first.open_existing(string_t(a).c_str()) || !second.open_existing(string_t(b).c_str())) return false;
    const std::uint64_t size = first.size();
    if (second.size() != size) return false;
    std::vector<BYTE> one(compare_chunk), other(compare_chunk);
    for (std::uint64_t at = 0; at < size;) {
        // Reads the smaller of a chunk and what is left: a 150000-byte file is read as 65536,
        // 65536 and 18928 bytes; two empty files never enter the loop and count as equal.
        const auto n = std::uint32_t(std::min<std::uint64_t>(compare_chunk, size - at));
        if (!first.read_at(at, one.data(), n) || !second.read_at(at, other.data(), n) ||
            !std::equal(one.begin(), one.begin() + n, other.begin()))
            return false;
        at += n;
    }
    return true;
}

// The burn checked the disc against the staged copies: a clip is on the disc only while those are
// still its own files in the store, byte for byte. A copy that went wrong, or a file changed in the
// staging folder before the burn, must never lead to deleting the clip.
bool burned_as_stored(const cliplist_t& list, const clipname_t& clip) {
    return same_content(clip_video_path(list, clip), staged_video_path(clip)) &&
           same_content(clip_thumbnail_path(list, clip), staged_thumbnail_path(clip));
}

} // namespace

const char* cd_staging_path() {
    // TRUE lets the shell create the folder when it is missing; on failure the first byte is
    // cleared, so callers test *cd_staging_path() for "no folder".
    if (!SHGetSpecialFolderPathA(nullptr, staging_path, CSIDL_CDBURN_AREA, TRUE)) staging_path[0] = '\0';
    return staging_path;
}

void delete_tree(const string_t& folder) {
    if (folder.length == 0) return; // "\*.*" alone would name the root of the file system
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder.concat_narrow("\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Skipping these keeps the recursion from descending into the folder itself or its parent.
        if (is_dot_entry(found.cFileName)) continue;
        string_t path = folder.concat_narrow("\\").concat_narrow(found.cFileName);
        const DWORD attributes = found.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link goes as a link; what it points to is not ours.
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryA(path.c_str());
            else
                DeleteFileA(path.c_str());
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The contents go first because a directory can only be removed once it is empty.
            delete_tree(path);
            RemoveDirectoryA(path.c_str());
        } else {
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool clear_staging() {
    string_t folder = staging_folder();
    if (folder.length == 0) return false;
    delete_tree(folder);
    // Success is judged by what is left behind, not by each deletion's result, so a file that
    // could not be removed turns into false here.
    return is_empty_folder(folder);
}

bool stage_file(const string_t& path, const char* subfolder) {
    string_t target = staging_folder();
    if (target.length == 0) return false;
    if (subfolder) {
        target = target.concat_narrow("\\").concat_narrow(subfolder);
        // A thumbnail folder made for an earlier clip is fine; any other failure stops the copy.
        if (!CreateDirectoryA(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    string_t source = path;
    const char* text = source.c_str();
    // Only the last part of the source path is kept, and FALSE lets CopyFileA replace a file
    // already there with that name.
    target = target.concat_narrow("\\").concat_narrow(ExtractFileName(text).c_str());
    return CopyFileA(text, target.c_str(), FALSE);
}

bool has_cd_recorder() {
    tvx::com::Ptr<ICDBurn> burner;
    if (FAILED(CoCreateInstance(CLSID_CDBurn, nullptr, CLSCTX_ALL, IID_ICDBurn,
                                reinterpret_cast<void**>(burner.put()))))
        return false;
    BOOL has_drive = FALSE;
    // Both the call's success and the flag it fills are needed for true.
    return SUCCEEDED(burner->HasRecordableDrive(&has_drive)) && has_drive;
}

bool burn_staging(HWND owner) {
    // Without a staging folder there is nothing to burn, so no burning object is created.
    if (!*cd_staging_path()) return false;
    tvx::com::Ptr<ICDBurn> burner;
    if (FAILED(CoCreateInstance(CLSID_CDBurn, nullptr, CLSCTX_ALL, IID_ICDBurn,
                                reinterpret_cast<void**>(burner.put()))))
        return false;
    // Only S_OK counts; any other result, success codes included, returns false.
    return burner->Burn(owner) == S_OK;
}

void prepare_cd_items(const cliplist_t& list, int row, TMenuItem* mark_item, TMenuItem* burn_item) {
    // Without a recorder the items are left exactly as they were before this call.
    if (!has_cd_recorder()) return;
    const bool marked = list.at(std::size_t(row)).cd_mark != 0;
    mark_item->SetCaption(marked ? "Отменить запись" : "Записать на CD");
    mark_item->SetEnabled(true);
    bool any_marked = false;
    for (const auto& clip : list.clips)
        any_marked = any_marked || clip.cd_mark != 0;
    burn_item->SetEnabled(any_marked);
}

bool burn_marked_clips(const cliplist_t& list, HWND owner,
                       const std::function<bool(const clipname_t&)>& delete_clip) {
    // The cause is told apart by asking the shell again: an empty path means no folder, otherwise
    // something in it could not be deleted.
    if (!clear_staging()) {
        warn(owner, *cd_staging_path() ? staging_not_empty : no_staging_folder);
        return false;
    }
    // Copies of the entries: the list may be rebuilt while the burn and the question are shown.
    std::vector<clipname_t> staged, missed;
    // Clips are staged, and later named in warnings, in the order of list.clips.
    for (const auto& clip : list.clips) {
        if (!clip.cd_mark) continue;
        (stage_clip(list, clip) ? staged : missed).push_back(clip);
    }
    if (staged.empty()) {
        warn(owner, nothing_staged);
        return false;
    }
    // Clips that could not be staged are named, and the burn goes on with the rest.
    if (!missed.empty()) warn(owner, not_staged + names_of(missed));
    if (!burn_staging(owner)) return false;
    std::vector<clipname_t> burned, differing;
    for (const auto& clip : staged)
        (burned_as_stored(list, clip) ? burned : differing).push_back(clip);
    // The disc is complete and checked, and the copies were compared: they are of no more use. What
    // cannot be deleted now, the next burn command deletes first, and it says so when it cannot.
    clear_staging();
    if (!differing.empty()) warn(owner, not_as_stored + names_of(differing));
    // When no clip matched, there is nothing to offer for deletion.
    if (burned.empty()) return false;
    // Any answer but Yes keeps every clip.
    if (ask(owner, delete_question, MB_ICONWARNING | MB_YESNO) != IDYES) return false;
    std::vector<clipname_t> kept;
    for (const auto& clip : burned)
        if (!delete_clip(clip)) kept.push_back(clip);
    if (!kept.empty()) warn(owner, not_deleted + names_of(kept));
    return true;
}
