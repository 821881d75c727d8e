// The main window's clip list over a clip store built in the test's folder: rows and selection as clips
// arrive and go, marks, the menu's rules, the opener and the preview window, and the cells as drawn.

#include "tests/console/console_fixture.h"

#include "console/clip_files.h"
#include "console/thumb_cell.h"
#include "platform/shell/burn_interaction.h"
#include "platform/shell/disc_image.h"
#include "platform/shell/shell_execute.h"
#include "platform/vcl/classes.h"
#include "platform/win32/codepage.h"
#include "platform/win32/localtime.h"
#include "platform/win32/messagebox.h"
#include "preview/printit.h"
#include "tests/engine/recording/clip_files.h"
#include "tests/fifo_trap.h"
#include "tests/platform/shell/disc_reader.h"
#include "tests/platform/vcl/window_testing.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using console_test::MainWindowTest;

// The clip's record time: 2024-01-05 10:00:00 plus minutes, as a local FILETIME.
std::uint64_t at_minute(int minute) {
    constexpr std::uint64_t day_2024_01_05 = 133488864000000000ULL; // 2024-01-05 00:00:00
    constexpr std::uint64_t minute_ticks = 600000000ULL;
    return day_2024_01_05 + (10 * 60 + std::uint64_t(minute)) * minute_ticks;
}

// The list as it shows now, kept as `png`, to read many pixels of one picture.
QImage picture_of_list(TControl* list, const std::string& png) {
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    const std::string path = std::string(dir ? dir : ".") + "/" + png;
    if (!vcl::testing::save_picture(list, path)) return QImage();
    return QImage(QString::fromStdString(path));
}

TColor colour_at(const QImage& picture, int x, int y) {
    if (!picture.valid(x, y)) return clNone;
    const QRgb p = picture.pixel(x, y);
    return TColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
}

std::string name_at(int minute) {
    char name[32];
    std::snprintf(name, sizeof name, "20240105_%02d%02d00", 10 + minute / 60, minute % 60);
    return name;
}

// A 128 x 128 JPEG of one colour, as the recorder's thumbnails are, with its trailer.
tvx::test::bytes thumbnail_jpeg(TColor colour, const cliprecord_t& record) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(128, 128);
    picture.Canvas()->Brush()->SetColor(colour);
    picture.Canvas()->FillRect(Rect(0, 0, 128, 128));
    TJPEGImage jpeg;
    jpeg.Assign(&picture);
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    const auto* data = static_cast<const std::uint8_t*>(stream.Memory());
    tvx::test::bytes file(data, data + stream.Size());
    const auto trailer = tvx::test::trailer_of(record);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

// The first 12 bytes of an AVI file: "RIFF", the RIFF's size, "AVI ".
const tvx::test::bytes avi_head = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};

class ClipList : public MainWindowTest {
protected:
    // A clip `minute` minutes after 10:00 with speeds 70 + minute and 40, its thumbnail in one colour;
    // its video is an AVI file's head.
    void add_clip(int minute, TColor colour = 0x00208040) {
        cliprecord_t record = tvx::test::record_at(at_minute(minute), 70 + minute);
        record.speed2 = 40;
        tvx::test::write_bytes(fs::path("clips") / (name_at(minute) + ".avi"), avi_head);
        tvx::test::write_bytes(tvx::test::thumbnail_path(name_at(minute) + ".jpg"),
                               thumbnail_jpeg(colour, record));
    }
    // The window over a store of clips at these minutes.
    void open_with(std::initializer_list<int> minutes) {
        for (int m : minutes)
            add_clip(m);
        open();
        form->Show();
        vcl::testing::process_messages();
    }
    std::vector<std::string> names() {
        std::vector<std::string> listed;
        for (auto& clip : form->clip_list.clips)
            listed.push_back(clip.name.c_str());
        return listed;
    }
    std::string selected() {
        return form->RowHoldsClip()
                   ? std::string(form->clip_list.at(std::size_t(form->ThumbList->Row())).name.c_str())
                   : std::string("none");
    }
    // Deletes the selected clip, answering the question with `answer`; returns the questions asked.
    std::vector<std::string> delete_selected(int answer = IDYES) {
        std::vector<std::string> asked;
        tvx::win32::scoped_message_box_sink sink([&](const tvx::win32::message_box_request& r) {
            asked.push_back(tvx::win32::cp1251_to_utf8(r.text));
            EXPECT_EQ(r.owner, form->Handle());
            EXPECT_EQ(tvx::win32::cp1251_to_utf8(r.caption), "Внимание");
            return (r.type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
        });
        form->DeleteClipClick(form->DeleteClip);
        return asked;
    }
};

TEST_F(ClipList, NewClipsKeepTheSelectedClipSelectedAndDeletesSelectTheRowAbove) {
    open_with({1, 2, 3});
    EXPECT_EQ(names(), (std::vector<std::string>{name_at(3), name_at(2), name_at(1)})) << "newest first";
    EXPECT_EQ(form->ThumbList->RowCount(), 3);

    form->ThumbList->SetRow(1);
    add_clip(4);
    form->RefreshClipList();
    EXPECT_EQ(selected(), name_at(2)) << "the same clip, now in row 2";
    EXPECT_EQ(form->ThumbList->Row(), 2);
    add_clip(5);
    add_clip(6);
    form->RefreshClipList();
    EXPECT_EQ(form->ThumbList->Row(), 3) << "two new clips move the selection one row only";

    struct {
        int row;
        int selected_after;
        std::size_t left;
    } deletes[] = {{3, 2, 5}, {0, 0, 4}};
    for (const auto& d : deletes) {
        form->ThumbList->SetRow(d.row);
        const std::string gone = selected();
        EXPECT_EQ(delete_selected(), std::vector<std::string>{"Вы действительно хотите удалить видеоклип?"});
        EXPECT_EQ(form->clip_list.count(), d.left);
        EXPECT_EQ(form->ThumbList->Row(), d.selected_after) << d.row;
        for (const auto& n : names())
            EXPECT_NE(n, gone);
    }
    form->ThumbList->SetRow(1);
    EXPECT_EQ(delete_selected(IDNO).size(), 1u);
    EXPECT_EQ(form->clip_list.count(), 4u) << "only Yes deletes";
}

TEST_F(ClipList, DeletingTheOnlyClipLeavesTheEmptyRowAndItsPhoto) {
    open_with({7});
    tvx::test::write_bytes(fs::path("clips") / "hires-photo" / (name_at(7) + ".jpg"), {1, 2, 3});
    delete_selected();
    EXPECT_EQ(form->clip_list.count(), 0u);
    EXPECT_EQ(form->ThumbList->RowCount(), 1);
    EXPECT_FALSE(form->RowHoldsClip());
    EXPECT_FALSE(fs::exists(fs::path("clips") / (name_at(7) + ".avi")));
    EXPECT_FALSE(fs::exists(tvx::test::thumbnail_path(name_at(7) + ".jpg")));
    EXPECT_TRUE(fs::exists(fs::path("clips") / "hires-photo" / (name_at(7) + ".jpg")));
    EXPECT_TRUE(delete_selected().empty()) << "nothing to ask about on the empty row";
}

TEST_F(ClipList, TheClipNamedWhenAskedIsTheOneDeletedThoughANewClipArrivedMeanwhile) {
    open_with({1, 2});
    form->ThumbList->SetRow(0);
    std::vector<std::string> asked;
    tvx::win32::scoped_message_box_sink sink([&](const tvx::win32::message_box_request& r) {
        asked.push_back(tvx::win32::cp1251_to_utf8(r.text));
        add_clip(3); // recorded while the question is open; the status refresh rebuilds the list
        form->RefreshClipList();
        return IDYES;
    });
    form->DeleteClipClick(form->DeleteClip);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{name_at(3), name_at(1)}));
}

TEST_F(ClipList, AClipWhoseVideoCannotBeDeletedKeepsItsThumbnail) {
    open_with({});
    fs::create_directories(fs::path("clips") / (name_at(9) + ".avi") / "inside"); // no file can replace it
    clipname_t clip;
    clip.name.assign_narrow(name_at(9).c_str());
    tvx::test::write_bytes(tvx::test::thumbnail_path(name_at(9) + ".jpg"), {1});
    EXPECT_FALSE(form->DeleteClipFiles(clip));
    EXPECT_TRUE(fs::exists(tvx::test::thumbnail_path(name_at(9) + ".jpg")));
}

// Marks belong to clips: two marked clips stay marked while a new clip arrives above them, and the
// burn puts both on the disc; a deleted clip takes its mark with it, so that a clip listed later under
// its name is not marked.
TEST_F(ClipList, MarksStayWithTheirClipsThroughRescansAndBothMarkedClipsAreBurned) {
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    const std::string image = (folder.path() / "disc.iso").string();
    struct burner {
        tvx::shell::disc::writer_probe probe;
        tvx::shell::burn_windows windows;
        ~burner() {
            tvx::shell::disc::set_writer_probe(probe);
            tvx::shell::set_burn_windows(windows);
            ::unsetenv("XDG_DATA_HOME");
        }
    } restore{tvx::shell::disc::set_writer_probe([] { return std::vector<std::string>(); }),
              tvx::shell::set_burn_windows({[&](HWND) { return std::optional<std::string>(image); }, {}})};
    auto marked = [&] {
        std::vector<std::string> names;
        for (auto& clip : form->clip_list.clips)
            if (clip.cd_mark) names.push_back(clip.name.c_str());
        return names;
    };
    open_with({1, 2, 3});
    for (int row : {0, 2, 2, 2}) { // the third click on row 2 takes its mark off, the fourth puts it back
        form->ThumbList->SetRow(row);
        form->CDRRW1Click(form->CDRRW1);
    }
    const std::vector<std::string> both = {name_at(3), name_at(1)};
    EXPECT_EQ(marked(), both);

    add_clip(4);
    form->RefreshClipList();
    EXPECT_EQ(marked(), both) << "a new clip leaves the marks where they were";
    form->ThumbList->Repaint();
    vcl::testing::process_messages();
    const QImage list = picture_of_list(form->ThumbList, "console_clip_list_marks.png");
    const TRect second = form->ThumbList->CellRect(0, 1);
    EXPECT_EQ(colour_at(list, second.Right - 8, second.Top + 8), clRed) << "the mark drawn on its clip";
    form->PopupMenu2Popup(form->PopupMenu2);
    ASSERT_TRUE(form->BurnCD->Enabled());
    form->BurnCD->Click(); // the question after the burn is not answered Yes: nothing is deleted
    EXPECT_EQ(
        tvx::test::disc_files(image),
        (std::vector<std::string>{"/" + name_at(1) + ".avi", "/" + name_at(3) + ".avi",
                                  "/thumbnail/" + name_at(1) + ".jpg", "/thumbnail/" + name_at(3) + ".jpg"}));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Удалить записанные видеоклипы?");
    EXPECT_EQ(marked(), both) << "kept by a burn that deleted nothing";

    form->ThumbList->SetRow(1);
    ASSERT_EQ(selected(), name_at(3));
    delete_selected();
    EXPECT_EQ(marked(), std::vector<std::string>{name_at(1)});
    add_clip(3);
    form->RefreshClipList();
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(marked(), std::vector<std::string>{name_at(1)}) << "the deleted clip took its mark with it";
}

TEST_F(ClipList, TheMenuOffersWhatTheSelectedRowAllows) {
    struct {
        bool clips;
        bool mark_selected;
        bool mark_other;
        bool print, mark, burn, remove;
        const char* mark_caption;
    } cases[] = {
        {false, false, false, false, false, false, false, "Записать на CD"},
        {true, false, false, true, true, false, true, "Записать на CD"},
        {true, true, false, true, true, true, true, "Отменить запись"},
        {true, false, true, true, true, true, true, "Записать на CD"},
    };
    for (const auto& c : cases) {
        close();
        fs::remove_all("clips");
        open_with(c.clips ? std::initializer_list<int>{1, 2} : std::initializer_list<int>{});
        form->ThumbList->SetRow(0);
        if (c.mark_selected) form->clip_list.at(0).cd_mark = 1;
        if (c.mark_other) form->clip_list.at(1).cd_mark = 1;
        form->PopupMenu2Popup(form->PopupMenu2);
        SCOPED_TRACE(c.mark_caption + std::to_string(c.clips) + std::to_string(c.mark_other));
        EXPECT_EQ(form->PrintIT->Enabled(), c.print);
        EXPECT_EQ(form->CDRRW1->Enabled(), c.mark);
        EXPECT_EQ(form->BurnCD->Enabled(), c.burn);
        EXPECT_EQ(form->DeleteClip->Enabled(), c.remove);
        EXPECT_EQ(form->CDRRW1->Caption(), c.mark_caption);
    }
}

TEST_F(ClipList, TheOpenerGetsTheClipAsOneArgumentAndTheScrollButtonsStopAtTheEnds) {
    open_with({1, 2});
    std::vector<std::vector<std::string>> started;
    tvx::shell::program_ended ended;
    auto previous = tvx::shell::set_program_starter(
        [&](const std::vector<std::string>& argv, tvx::shell::program_ended e) {
            started.push_back(argv);
            ended = std::move(e);
            return true;
        });
    std::vector<tvx::win32::message_box_request> boxes;
    tvx::win32::scoped_message_box_sink sink([&](const tvx::win32::message_box_request& r) {
        boxes.push_back(r);
        return IDOK;
    });
    form->btListUPClick(form->btListUP);
    EXPECT_EQ(form->ThumbList->Row(), 0);
    form->btListUPClick(form->btListDOWN);
    form->btListUPClick(form->btListDOWN);
    EXPECT_EQ(form->ThumbList->Row(), 1) << "no row below the last";
    form->Button6->Click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{
                              "xdg-open", (folder.path() / "clips" / (name_at(1) + ".avi")).string()}));
    // No player for AVI files: the operator is told over the main window.
    EXPECT_TRUE(boxes.empty());
    ended(tvx::shell::opener_no_program);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, form->Handle());
    EXPECT_EQ(tvx::win32::cp1251_to_utf8(boxes[0].text),
              "Файл «" + name_at(1) + ".avi» не открыт: нет программы для файлов этого типа.");
    tvx::shell::set_program_starter(previous);
}

// The list scrolled to its middle and to its end, away from the selected clip: a click on the first,
// a middle or the last row shown selects the clip drawn there, and a double click opens that clip.
TEST_F(ClipList, AClickSelectsTheClipUnderThePointerWhereverTheListIsScrolled) {
    open_with({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<std::string> opened;
    auto previous =
        tvx::shell::set_program_starter([&](const std::vector<std::string>& argv, tvx::shell::program_ended) {
            opened.push_back(argv.back());
            return true;
        });
    TStringGrid* list = form->ThumbList;
    const int shown = list->VisibleRowCount();
    ASSERT_GE(shown, 3);
    const int step = list->DefaultRowHeight() + list->GridLineWidth();
    for (const int top : {(list->RowCount() - shown) / 2, list->RowCount() - shown}) {
        list->SetRow(0);
        list->SetTopRow(top);
        ASSERT_EQ(list->TopRow(), top);
        for (const int on_screen : {shown - 1, 0, shown / 2}) {
            const int row = top + on_screen;
            const std::string clip = name_at(10 - row);
            SCOPED_TRACE("top " + std::to_string(top) + ", row " + std::to_string(row));
            const int x = 100, y = on_screen * step + list->DefaultRowHeight() / 2;
            vcl::testing::click(list, x, y);
            EXPECT_EQ(selected(), clip);
            EXPECT_EQ(list->TopRow(), top) << "a row shown whole does not scroll";
            if (on_screen == shown - 1 && top == list->RowCount() - shown)
                picture_of_list(list, "console_clip_list_click_scrolled.png");
            vcl::testing::double_click(list, x, y);
            ASSERT_FALSE(opened.empty());
            EXPECT_EQ(opened.back(), (folder.path() / "clips" / (clip + ".avi")).string());
        }
    }
    tvx::shell::set_program_starter(previous);
}

// "ПРОСМОТР" hands the player only a file that begins as an AVI does; anything else, a playlist that
// would make the player show other footage or connect out above all, gets the box of a file not
// opened. A FIFO in the clip's place is not waited on.
TEST_F(ClipList, OnlyAnAviFileGoesToThePlayer) {
    open_with({1});
    int started = 0;
    auto previous =
        tvx::shell::set_program_starter([&](const std::vector<std::string>&, tvx::shell::program_ended) {
            ++started;
            return true;
        });
    const std::string video = (fs::path("clips") / (name_at(1) + ".avi")).string();
    auto content = [](std::string text) { return tvx::test::bytes(text.begin(), text.end()); };
    enum kind { file, fifo_file, gone };
    const char* const not_avi = "это не видеоклип AVI";
    struct {
        const char* what;
        kind is;
        tvx::test::bytes content;
        const char* reason; // why it is not opened; none: the player gets it
    } cases[] = {
        {"an AVI", file, content(std::string("RIFF\x10\0\0\0AVI LIST", 16)), nullptr},
        {"a playlist", file, content("#EXTM3U\nhttp://127.0.0.1:8080/other.avi\nother.avi\n"), not_avi},
        {"a WAVE file", file, content(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), not_avi},
        {"an AVI's head cut short", file, content(std::string("RIFF\x10\0\0\0AVI", 11)), not_avi},
        {"an empty file", file, {}, not_avi},
        {"a FIFO", fifo_file, {}, not_avi},
        {"a file deleted since the list was made", gone, {}, "файла нет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(video);
        std::optional<tvx::test::fifo_trap> fifo;
        if (c.is == fifo_file) fifo.emplace(video);
        if (c.is == file) tvx::test::write_bytes(video, c.content);
        boxes.boxes.clear();
        started = 0;
        form->Button6->Click();
        EXPECT_EQ(started, c.reason ? 0 : 1);
        if (fifo) {
            EXPECT_FALSE(fifo->waited());
        }
        if (!c.reason) {
            EXPECT_TRUE(boxes.boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Файл «" + name_at(1) + ".avi» не открыт: " + c.reason + ".");
        EXPECT_EQ(boxes.boxes[0].caption, "Внимание");
        EXPECT_EQ(boxes.boxes[0].type, UINT(MB_OK | MB_ICONWARNING));
    }
    tvx::shell::set_program_starter(previous);
}

TEST_F(ClipList, PrintHandsThePreviewTheClipAndItsPhoto) {
    open_with({1, 2});
    tvx::test::write_bytes(fs::path("clips") / "hires-photo" / (name_at(2) + ".jpg"),
                           thumbnail_jpeg(clRed, tvx::test::record_at(0)));
    TForm3* preview = new TForm3(nullptr);
    Form3 = preview;
    for (int row : {0, 1}) {
        form->ThumbList->SetRow(row);
        form->Button7->Click();
        EXPECT_TRUE(preview->Visible()) << row;
        EXPECT_EQ(preview->ui_HiResPhoto->Enabled(), row == 0) << "the photo only where it exists";
        preview->Close();
    }
    Form3 = nullptr;
    TObject::Free(preview);
}

TEST_F(ClipList, CellsShowTheThumbnailTheRecordTheMarkAndTheSelection) {
    add_clip(1, 0x0000C000); // green
    add_clip(2, 0x00C00000); // blue
    add_clip(3);
    open();
    form->Show();
    form->ThumbList->SetRow(1);
    form->clip_list.at(2).cd_mark = 1;
    // A thumbnail damaged after the scan is drawn as a placeholder, with no error.
    tvx::test::write_bytes(tvx::test::thumbnail_path(name_at(3) + ".jpg"), {0xFF, 0xD8, 0x00});
    form->ThumbList->Repaint();
    vcl::testing::process_messages();

    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    const std::string picture = std::string(dir ? dir : ".") + "/console_clip_list.png";
    EXPECT_TRUE(vcl::testing::save_picture(form->ThumbList, picture));
    const TRect top = form->ThumbList->CellRect(0, 0), second = form->ThumbList->CellRect(0, 1),
                third = form->ThumbList->CellRect(0, 2);
    auto at = [&](const TRect& cell, int dx, int dy) {
        return vcl::testing::pixel_at(form->ThumbList, cell.Left + dx, cell.Top + dy);
    };
    EXPECT_EQ(at(top, 2, 60), TColor(9457920)) << "an unselected cell in the grid's colour";
    EXPECT_EQ(at(top, top.Width() - 128, 100), clGray) << "placeholder of the damaged thumbnail";
    EXPECT_EQ(at(second, 50, 100), clWhite) << "the selected cell's ground";
    EXPECT_EQ(at(second, 1, 60), clRed) << "its frame";
    const TColor blue = at(second, second.Width() - 40, 60);
    EXPECT_GT(blue >> 16 & 0xFF, 0xA0) << std::hex << blue;
    EXPECT_LT(blue & 0xFF, 0x30) << std::hex << blue;
    EXPECT_EQ(at(third, third.Width() - 8, 8), clRed) << "the CD mark's ground";
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(form->thumbnails.decodes(), 3u);
    form->ThumbList->Repaint();
    vcl::testing::process_messages();
    EXPECT_EQ(form->thumbnails.decodes(), 3u) << "a repaint decodes nothing";
}

// The texts of one cell, read off its picture: the cell as the list draws it against the five lines
// the operator must read, drawn where they belong (from 4, 2 in Arial 8 bold, each line the height of
// the one before lower, a blank line before the limit and before the first speed). The record's day and
// month, and its two speeds, differ, so that a swap or a speed shown twice shows.
TEST(ThumbCell, TheFiveLinesAreTheDateTheTimeTheLimitAndBothSpeeds) {
    vcl::ensure_windows();
    SYSTEMTIME when{};
    when.wYear = 2024, when.wMonth = 3, when.wDay = 17, when.wHour = 9, when.wMinute = 41, when.wSecond = 27;
    clipname_t clip;
    ASSERT_TRUE(SystemTimeToFileTime(&when, &clip.record.time));
    clip.record.limit = 60, clip.record.speed1 = 97, clip.record.speed2 = 64;
    const std::vector<std::string> lines = {"17-03-2024", "09:41:27", "огр.: 60 км/ч", "ск.1: 97 км/ч",
                                            "ск.2: 64 км/ч"};
    const TRect cell = Rect(0, 0, 205, 130);
    const int text_column = cell.Width() - 128; // left of the picture
    auto ground = [&](TBitmap& b, TColor colour) {
        b.SetPixelFormat(pf24bit);
        b.SetSize(cell.Width(), cell.Height());
        b.Canvas()->Brush()->SetColor(colour);
        b.Canvas()->FillRect(cell);
    };
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        TBitmap drawn, expected;
        ground(drawn, TColor(9457920));
        tvx::console::draw_thumb_cell(*drawn.Canvas(), cell, clip, selected, nullptr);
        ground(expected, selected ? clWhite : TColor(9457920));
        TCanvas& c = *expected.Canvas();
        c.Font()->SetName("Arial");
        c.Font()->SetSize(8);
        c.Font()->SetStyle(TFontStyles() << fsBold);
        c.Font()->SetColor(selected ? TColor(6044692) : clWhite);
        c.Brush()->SetStyle(bsClear);
        const int h = c.TextHeight("0");
        const int tops[] = {2, 2 + h, 2 + 3 * h, 2 + 5 * h, 2 + 6 * h};
        for (std::size_t i = 0; i < lines.size(); ++i)
            c.TextOut(4, tops[i], tvx::win32::utf8_to_cp1251(lines[i]));
        int differing = 0;
        for (int y = 3; y < cell.Height() - 3; ++y) // inside the selected cell's frame
            for (int x = 3; x < text_column; ++x)
                differing += drawn.Canvas()->Pixel(x, y) != expected.Canvas()->Pixel(x, y);
        EXPECT_EQ(differing, 0);
        if (!selected) {
            const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
            drawn.SaveToFile(std::string(dir ? dir : ".") + "/console_thumb_cell_lines.bmp");
        }
    }
}

TEST_F(ClipList, AThumbnailReplacedByAFifoIsDrawnAsAPlaceholderWithoutWaitingOnIt) {
    open_with({1});
    const std::string thumbnail = tvx::test::thumbnail_path(name_at(1) + ".jpg").string();
    fs::remove(thumbnail);
    tvx::test::fifo_trap fifo(thumbnail);
    form->ThumbList->Repaint();
    vcl::testing::process_messages();
    EXPECT_FALSE(fifo.waited());
    const TRect top = form->ThumbList->CellRect(0, 0);
    EXPECT_EQ(vcl::testing::pixel_at(form->ThumbList, top.Left + top.Width() - 128, top.Top + 100), clGray)
        << "the placeholder";
}

// Three-digit speeds and limits end before the picture, which shows whole; an empty list is an empty
// column, without the lines that part clips.
TEST_F(ClipList, TheTextsEndBeforeThePictureAndAnEmptyListHasNoLines) {
    open();
    form->Show();
    vcl::testing::process_messages();
    EXPECT_EQ(form->ThumbList->GridLineWidth(), 0);
    const TRect empty = form->ThumbList->CellRect(0, 0);
    const QImage empty_list = picture_of_list(form->ThumbList, "console_clip_list_empty.png");
    for (int y = empty.Top; y < empty.Bottom + 2; ++y)
        ASSERT_EQ(colour_at(empty_list, empty.Right + 1, y), TColor(9457920)) << y;
    close();

    cliprecord_t record = tvx::test::record_at(at_minute(1), 188);
    record.speed2 = 177;
    record.limit = 300;
    tvx::test::put_video(name_at(1));
    tvx::test::write_bytes(tvx::test::thumbnail_path(name_at(1) + ".jpg"),
                           thumbnail_jpeg(0x0000C000, record));
    add_clip(2);
    open();
    form->Show();
    form->ThumbList->SetRow(0); // the three-digit clip below, unselected: white text on the grid colour
    form->ThumbList->Repaint();
    vcl::testing::process_messages();
    EXPECT_EQ(form->ThumbList->GridLineWidth(), 2);
    const QImage texts = picture_of_list(form->ThumbList, "console_clip_texts.png");
    ASSERT_FALSE(texts.isNull());
    const TRect cell = form->ThumbList->CellRect(0, 1);
    int covered = 0;
    for (int y = cell.Top + 4; y < cell.Top + 120; ++y)
        for (int x = cell.Right - 128; x < cell.Right - 120; ++x) { // where a line would run on
            const TColor c = colour_at(texts, x, y);
            covered += (c & 0xFF) > 0x60 || (c >> 16 & 0xFF) > 0x60; // not the picture's green
        }
    EXPECT_EQ(covered, 0) << "text over the picture";
}

} // namespace
