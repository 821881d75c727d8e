// The main window's clip list: rebuilding it from the clip store, drawing its cells, and the clip
// commands (open, print, mark for CD, burn, delete) with the list's menu and scroll buttons.

#include "console/unit1.h"

#include "console/cd_burning.h"
#include "console/clip_files.h"
#include "console/thumb_cell.h"
#include "platform/shell/shell_execute.h"
#include "platform/win32/codepage.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/paths.h"
#include "preview/printit.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

const char* const question_caption = "Внимание";
const char* const delete_question = "Вы действительно хотите удалить видеоклип?";
const char* const not_deleted = "Видеоклип удалить не удалось: ";
const char* const not_avi = "это не видеоклип AVI";

int ask(TForm1* owner, const std::string& text, UINT type) {
    using tvx::win32::utf8_to_cp1251;
    return MessageBoxA(owner->Handle(), utf8_to_cp1251(text).c_str(),
                       utf8_to_cp1251(question_caption).c_str(), type);
}

std::string name_of(const clipname_t& clip) {
    string_t name = clip.name;
    return name.c_str();
}

// The row of the clip with that name in the list as it is now; -1 when it is not listed.
int row_of(const cliplist_t& list, const clipname_t& clip) {
    const std::string name = name_of(clip);
    for (std::size_t i = 0; i < list.count(); ++i)
        if (name == name_of(list.at(i))) return int(i);
    return -1;
}

} // namespace

bool TForm1::RowHoldsClip() const {
    const int row = ThumbList->Row();
    return row >= 0 && std::size_t(row) < clip_list.count();
}

void TForm1::RefreshClipList() {
    const std::size_t before = clip_list.count();
    // A mark belongs to its clip, not to a row: it follows the clip's name through the rescan, and goes
    // with a clip that is no longer listed.
    std::set<std::string> marked;
    for (const clipname_t& clip : clip_list.clips)
        if (clip.cd_mark) marked.insert(name_of(clip));
    clip_list.clear();
    clip_list.scan();
    for (clipname_t& clip : clip_list.clips)
        clip.cd_mark = marked.count(name_of(clip)) ? 1 : 0;
    ThumbList->SetRowCount(std::max<int>(int(clip_list.count()), 1));
    // Lines part clips; around the one empty row they would stand alone in the empty column.
    ThumbList->SetGridLineWidth(clip_list.count() > 0 ? tvx::console::thumb_grid_line_width : 0);
    if (clip_list.count() > before && ThumbList->Row() + 1 < ThumbList->RowCount())
        ThumbList->SetRow(ThumbList->Row() + 1);
    ThumbList->Repaint();
}

void TForm1::ThumbListDrawCell(TObject*, int, int ARow, const TRect& Rect, TGridDrawState State) {
    TCanvas* canvas = ThumbList->Canvas();
    canvas->Lock();
    struct unlock_at_end {
        TCanvas* canvas;
        ~unlock_at_end() { canvas->Unlock(); }
    } unlock{canvas};
    if (ARow < 0 || std::size_t(ARow) >= clip_list.count()) return;
    clipname_t& clip = clip_list.at(std::size_t(ARow));
    string_t path = clip_thumbnail_path(clip_list, clip);
    if (thumb_image.empty()) thumb_image.reset(new TJPEGImage);
    TBitmap* picture = thumbnails.picture(path.c_str(), *thumb_image.get());
    tvx::console::draw_thumb_cell(*canvas, Rect, clip, (State & gdSelected) != 0, picture);
}

void TForm1::ThumbListDblClick(TObject*) {
    if (!RowHoldsClip()) return;
    const clipname_t& clip = clip_list.at(std::size_t(ThumbList->Row()));
    string_t path = clip_video_path(clip_list, clip);
    // A player follows the playlist or the links it finds in a file, whatever its name: it gets only
    // real AVI files, so that no other footage shows under a clip's name.
    if (video_kind_of(clip_list, clip) == clip_video_kind::not_avi) {
        tvx::shell::tell_not_opened(Handle(), tvx::win32::native_path(path.c_str()), not_avi);
        return;
    }
    // A clip that cannot be opened (no player for AVI files, or the player failed) is told in a box
    // over this window by the shell, now or when the player ends.
    ShellExecuteA(Handle(), "open", path.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}

void TForm1::PrintITClick(TObject*) {
    if (!RowHoldsClip() || !Form3) return;
    const clipname_t& clip = clip_list.at(std::size_t(ThumbList->Row()));
    string_t video = clip_video_path(clip_list, clip);
    string_t photo = clip_photo_path(clip_list, clip);
    Form3->LoadClip(video.c_str());
    Form3->SetHiResPhoto(photo.c_str());
    Form3->Show();
}

void TForm1::CDRRW1Click(TObject*) {
    if (!RowHoldsClip()) return;
    BYTE& mark = clip_list.at(std::size_t(ThumbList->Row())).cd_mark;
    mark = mark ? 0 : 1;
    ThumbList->Repaint();
}

void TForm1::DeleteClipClick(TObject*) {
    if (!RowHoldsClip()) return;
    // The clip is named before the question: a clip arriving while it is open rebuilds the list.
    const clipname_t clip = clip_list.at(std::size_t(ThumbList->Row()));
    if (ask(this, delete_question, MB_ICONWARNING | MB_YESNO) != IDYES) return;
    const int row = row_of(clip_list, clip);
    if (row < 0) return; // gone meanwhile
    if (!DeleteClipFiles(clip)) {
        string_t name = clip.name;
        ask(this, not_deleted + tvx::win32::cp1251_to_utf8(name.c_str()), MB_ICONWARNING | MB_OK);
    }
    RefreshClipList();
    if (clip_list.count() > 0) ThumbList->SetRow(std::max(row - 1, 0));
}

bool TForm1::DeleteClipFiles(const clipname_t& clip) {
    return delete_clip_files(clip_list, clip);
}

void TForm1::PopupMenu2Popup(TObject*) {
    for (TMenuItem* item : {BurnCD, CDRRW1, PrintIT, DeleteClip})
        item->SetEnabled(false);
    if (!RowHoldsClip()) return;
    PrintIT->SetEnabled(true);
    DeleteClip->SetEnabled(true);
    prepare_cd_items(clip_list, ThumbList->Row(), CDRRW1, BurnCD);
}

void TForm1::BurnCDClick(TObject*) {
    if (burn_marked_clips(clip_list, Handle(),
                          [this](const clipname_t& clip) { return DeleteClipFiles(clip); }))
        RefreshClipList();
}

void TForm1::btListUPClick(TObject* Sender) {
    const int row = ThumbList->Row();
    if (Sender == btListUP && row > 0) ThumbList->SetRow(row - 1);
    if (Sender == btListDOWN && row + 1 < ThumbList->RowCount()) ThumbList->SetRow(row + 1);
}
