// The program itself on a private X server: started as the operator starts it, with the simulated
// Sorvan radar and lens and the test-signal camera; driven with xdotool as a person would.

#include "engine/config/config.h"
#include "engine/recording/cliplist.h"
#include "preview/avi_frame_unpack.h"
#include "tests/console/speed_digits.h"
#include "tests/media_tools.h"
#include "tests/platform/shell/disc_reader.h"
#include "tests/private_x_server.h"
#include "tests/temp_folder.h"
#include "tests/wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int limit = 40; // below every simulated vehicle: the first one is over it
constexpr int clip_seconds = 2;

// Screenshots and clip scans are slow: asked every 50 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds within = tvx::test::patient) {
    return tvx::test::wait_for(done, within, 50ms);
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

std::string artifact(const std::string& name) {
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    fs::create_directories(dir ? dir : ".");
    return (fs::path(dir ? dir : ".") / name).string();
}

// The whole screen as a picture, kept as `name`. ffmpeg writes it into the test's own folder, so that
// what is read back is never a picture another copy of the test writes meanwhile; a grab that does not
// decode (seen now and then on a busy machine) is taken again.
QImage screenshot(const tvx::test::private_x_server& x, const std::string& name) {
    const std::string grabbed = fs::absolute("screenshot.png").string();
    const std::string command =
        "ffmpeg -v error -y -f x11grab -draw_mouse 0 -i " + x.name() + " -frames:v 1 '" + grabbed + "'";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (run(command) != 0) continue;
        const QImage shot(QString::fromStdString(grabbed));
        if (shot.isNull()) continue;
        // Kept whole for a person to look at: a copy put in place in one step.
        const std::string kept = artifact(name);
        const std::string part = kept + "." + std::to_string(getpid()) + ".part";
        std::error_code ec;
        if (fs::copy_file(grabbed, part, fs::copy_options::overwrite_existing, ec))
            fs::rename(part, kept, ec);
        return shot.convertToFormat(QImage::Format_RGB32);
    }
    return QImage();
}

// The test signal's colour bars in the video panel, not the panel's own colour.
bool shows_live_picture(const QImage& shot) {
    if (shot.isNull()) return false;
    int saturated = 0;
    for (int x = 30; x < 520; x += 10) {
        const QColor c = shot.pixelColor(x, 300);
        if (c.saturation() > 150 && c.value() > 150 && c != QColor(0x00, 0x51, 0x90)) ++saturated;
    }
    return saturated > 10;
}

// Pixels of the rectangle that are white (or nearly), as a lit indicator's text is.
int white_pixels(const QImage& shot, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.valid(x, y)) {
                const QColor c = shot.pixelColor(x, y);
                count += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
    return count;
}

std::vector<clipname_t> clips() {
    cliplist_t list;
    list.scan();
    return list.clips;
}

// The speed limit in "config.dat" as it is on disk now; nothing while it cannot be read whole.
std::optional<std::int32_t> stored_limit() {
    std::ifstream in("config.dat", std::ios::binary);
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return std::nullopt;
    return std::int32_t(b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24);
}

// The pixels of a rectangle of the screen, to see whether what it shows changed.
std::vector<QRgb> pixels_of(const QImage& shot, int left, int top, int width, int height) {
    std::vector<QRgb> pixels;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            pixels.push_back(shot.pixel(x, y));
    return pixels;
}

// Drawing text straight from a font file needs an application object; an offscreen one serves.
void ensure_gui() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "console_program_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// The tops of the text lines of a menu's picture: runs of at least five rows with pixels darker than
// its white (a disabled item's grey text too; a separator line is one or two rows).
std::vector<int> text_line_tops(const QImage& menu) {
    std::vector<int> tops;
    int run = 0;
    for (int y = 2; y < menu.height() - 2; ++y) {
        bool ink = false;
        for (int x = 2; x < menu.width() - 2; ++x)
            ink = ink || qGray(menu.pixel(x, y)) < 215;
        run = ink ? run + 1 : 0;
        if (run == 5) tops.push_back(y - 4);
    }
    return tops;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        config_t settings; // the defaults: there is no "config.dat" here yet
        settings.speed_limit = limit;
        settings.clip_length = clip_seconds;
        ASSERT_TRUE(settings.save());
        // Under LeakSanitizer: what the system's font and bus libraries keep until the end is not ours.
        if (FILE* f = std::fopen("lsan.supp", "w")) {
            std::fputs("leak:libfontconfig.so\nleak:libdbus-1.so\n", f);
            std::fclose(f);
        }
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void start(const std::vector<std::string>& switches) {
        pid = fork();
        if (pid == 0) {
            setenv("TARVEX_SIMULATED_DEVICES", "sorvan,lens", 1);
            unsetenv("QT_QPA_PLATFORM");
            setenv("LSAN_OPTIONS", ("suppressions=" + fs::absolute("lsan.supp").string()).c_str(), 1);
            if (FILE* log = std::freopen("tarvex.log", "w", stderr)) (void)log;
            if (file_size_limit) {
                const rlimit limit{file_size_limit, file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv{const_cast<char*>(TARVEX_PROGRAM)};
            for (const std::string& s : switches)
                argv.push_back(const_cast<char*>(s.c_str()));
            argv.push_back(nullptr);
            execv(TARVEX_PROGRAM, argv.data());
            _exit(127);
        }
    }
    // The program's exit status once it has ended, or -1 when it does not end in time. Its end (the
    // threads stopped, a clip finished, the settings written) took over 20 s now and then with 16
    // copies of these tests at a load of 80: the deadline only bounds a hang.
    int wait_for_exit() {
        int status = 0;
        const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60s);
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void xdotool(const std::string& arguments) {
        ASSERT_EQ(run("DISPLAY=" + x.name() + " xdotool " + arguments), 0) << arguments;
    }
    // The top-left corner on the screen of the window with that title, once it is there.
    // xdotool gives up on the whole search when any window it looks at goes away meanwhile, so a failed
    // search is tried again until the deadline.
    std::optional<std::pair<int, int>> window_corner(const std::string& title) {
        const std::string command = "DISPLAY=" + x.name() + " timeout 30 xdotool search --sync --name '" +
                                    title + "' getwindowgeometry --shell 2>/dev/null";
        std::optional<std::pair<int, int>> corner;
        wait_until(
            [&] {
                std::optional<int> left, top;
                if (FILE* out = ::popen(command.c_str(), "r")) {
                    char line[128];
                    while (std::fgets(line, sizeof line, out)) {
                        if (!left && std::sscanf(line, "X=%d", &left.emplace()) != 1) left.reset();
                        if (!top && std::sscanf(line, "Y=%d", &top.emplace()) != 1) top.reset();
                    }
                    ::pclose(out);
                }
                if (left && top) corner = std::make_pair(*left, *top);
                return corner.has_value();
            },
            30s);
        return corner;
    }

    // Gives the keyboard to the shown window that the xdotool search names. A window that goes away
    // during the search (a closing popup) fails it, and so does a focus the window manager refuses (a
    // window not yet viewable: BadMatch), so it is tried again.
    void focus(const std::string& search) {
        EXPECT_TRUE(wait_until([&] {
            return run("DISPLAY=" + x.name() + " timeout 10 xdotool search --sync --onlyvisible " + search +
                       " windowfocus --sync 2>/dev/null") == 0;
        })) << "cannot focus the window of: "
            << search;
    }
    void focus_console() { focus("--class tarvex"); }
    void focus_window(const std::string& title) { focus("--name '" + title + "'"); }
    // The output of a command on the test's display, or nothing when it fails.
    std::optional<std::string> output_of(const std::string& command) {
        std::string text;
        FILE* out = ::popen(("DISPLAY=" + x.name() + " " + command + " 2>/dev/null").c_str(), "r");
        if (!out) return std::nullopt;
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, out))
            text += chunk;
        if (::pclose(out) != 0) return std::nullopt;
        return text;
    }
    bool window_shown(const std::string& title) {
        return output_of("xdotool search --onlyvisible --name '" + title + "'").has_value();
    }
    // The window manager's frame around the window with that title, on the screen.
    std::optional<QRect> frame_of(const std::string& title) {
        const auto id = output_of("xdotool search --onlyvisible --name '" + title + "'");
        if (!id) return std::nullopt;
        const auto tree = output_of("xwininfo -children -id " + id->substr(0, id->find('\n')));
        const std::string label = "Parent window id: ";
        const std::size_t at = tree ? tree->find(label) : std::string::npos;
        if (at == std::string::npos) return std::nullopt;
        const std::size_t from = at + label.size();
        const auto info = output_of("xwininfo -id " + tree->substr(from, tree->find(' ', from) - from));
        int left = 0, top = 0, width = 0, height = 0;
        if (!info || info->find("Absolute upper-left X:") == std::string::npos ||
            std::sscanf(info->c_str() + info->find("Absolute upper-left X:"),
                        "Absolute upper-left X: %d Absolute upper-left Y: %d", &left, &top) != 2 ||
            std::sscanf(info->c_str() + info->find("Width:"), "Width: %d Height: %d", &width, &height) != 2)
            return std::nullopt;
        return QRect(left, top, width, height);
    }
    // The height the window manager's frame adds above the window with that title (its title bar).
    int title_bar_height(const std::string& title) {
        const auto id = output_of("xdotool search --onlyvisible --name '" + title + "'");
        if (!id) return 0;
        const auto extents = output_of("xprop -id " + id->substr(0, id->find('\n')) + " _NET_FRAME_EXTENTS");
        int left = 0, right = 0, top = 0;
        if (!extents || std::sscanf(extents->c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d", &left,
                                    &right, &top) != 3)
            return 0;
        return top;
    }
    // The popup window that opened with its corner at (left, top), once it shows.
    std::optional<QRect> popup_at(int left, int top) {
        std::optional<QRect> found;
        wait_until([&] { return (found = popup_now(left, top)).has_value(); });
        return found;
    }
    // The program's window shown now with its top-left corner at (left, top), as a popup menu opens
    // at the pointer; nothing when there is none (or the search failed).
    std::optional<QRect> popup_now(int left, int top) {
        const auto text =
            output_of("xdotool search --onlyvisible --class tarvex getwindowgeometry --shell %@");
        if (!text) return std::nullopt;
        int x_ = 0, y_ = 0, width = 0, height = 0;
        for (std::size_t at = text->find("WINDOW="); at != std::string::npos;
             at = text->find("WINDOW=", at + 1))
            if (std::sscanf(text->c_str() + at, "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x_, &y_,
                            &width, &height) == 4 &&
                std::abs(x_ - left) <= 2 && std::abs(y_ - top) <= 2)
                return QRect(x_, y_, width, height);
        return std::nullopt;
    }
    // Opens the popup menu at (left, top) with the right button, once it is shown presses `keys` in it,
    // and waits until it has closed, so that the next click finds the window under it again. A click
    // that opened no menu within 10 s (seen now and then on a busy machine) is given again; should the
    // menu open just then, the corner the click lands on is its frame, where a click chooses nothing.
    void choose_from_menu(int left, int top, const std::string& keys) {
        constexpr int attempts = 3;
        std::optional<QRect> menu;
        for (int attempt = 0; attempt < attempts && !menu; ++attempt) {
            if (attempt > 0)
                std::printf("note: no menu at %d,%d after a right click; clicked again\n", left, top);
            xdotool("mousemove " + std::to_string(left) + " " + std::to_string(top) + " click 3");
            wait_until([&] { return (menu = popup_now(left, top)).has_value(); }, 10s);
        }
        ASSERT_TRUE(menu) << "no menu at " << left << "," << top << " after " << attempts << " clicks";
        xdotool("key " + keys);
        ASSERT_TRUE(wait_until([&] { return !popup_now(left, top); })) << "the menu stayed open";
    }

    // What the program's tarvex.log says so far.
    std::string program_log() const {
        std::ifstream in("tarvex.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    tvx::test::temp_current_folder folder;
    tvx::test::private_x_server x;
    pid_t pid = -1;
    rlim_t file_size_limit = 0; // bytes the program may write to one file; 0: no limit of ours
};

TEST_F(Program, RecordsSpeedersAndManualClipsAndEndsCleanly) {
    const auto started = fs::file_time_type::clock::now();
    start({"-runcamera"});

    // The console fills the 800x600 screen it switched to, with the live picture in the video panel.
    ASSERT_TRUE(wait_until([&] {
        const auto s = x.state();
        return s.width == 800 && s.height == 600;
    })) << "the display did not switch";
    EXPECT_NEAR(x.state().rate, 75, 0.5);
    QImage shot;
    ASSERT_TRUE(wait_until([&] { return shows_live_picture(shot = screenshot(x, "console_live.png")); }))
        << "no live picture";
    EXPECT_EQ(shot.width(), 800);
    EXPECT_EQ(shot.pixelColor(4, 300), QColor(0x00, 0x5D, 0xA5)) << "the window's colour";
    EXPECT_EQ(shot.pixelColor(12, 60), QColor(0x00, 0x57, 0x97)) << "the speed panel";

    // A vehicle over the limit: an automatic clip with its speeds in the record.
    ASSERT_TRUE(wait_until([] { return !clips().empty(); })) << "no automatic clip";
    const cliprecord_t automatic = clips().front().record;
    EXPECT_EQ(automatic.limit, limit);
    EXPECT_GT(automatic.speed1, limit);
    EXPECT_EQ(automatic.mode, 0);
    EXPECT_EQ(automatic.radar_ok, 1);

    // Ctrl disarms automatic recording: the "автозапись" indicator goes from white to dim. Once the
    // list has held still for twice a clip's length (the clip under way has ended), no clip comes by
    // itself while the radar goes on reporting vehicles.
    const QRect indicator(230, 540, 100, 16);
    // The indicator is white only while the radar is ready, which a busy machine may hold up for a moment.
    ASSERT_TRUE(wait_until([&] { return white_pixels(screenshot(x, "console_armed.png"), indicator) > 0; }))
        << "the indicator does not show automatic recording armed: console_armed.png";
    focus_console();
    xdotool("key ctrl");
    ASSERT_TRUE(wait_until([&] {
        return white_pixels(screenshot(x, "console_disarmed.png"), indicator) == 0;
    })) << "the indicator still shows automatic recording armed: console_disarmed.png";
    std::size_t before = clips().size();
    auto still_since = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] {
        if (clips().size() != before) {
            before = clips().size();
            still_since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - still_since > std::chrono::seconds(2 * (clip_seconds + 1));
    })) << "clips kept coming";
    std::this_thread::sleep_for(std::chrono::seconds(clip_seconds + 1));
    ASSERT_EQ(clips().size(), before) << "automatic recording still armed";

    // Space held for a second: one manual clip.
    xdotool("keydown space sleep 1 keyup space");
    ASSERT_TRUE(wait_until([&] { return clips().size() == before + 1; })) << "no manual clip";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(clips().size(), before + 1) << "one press, one clip";
    EXPECT_EQ(clips().front().record.limit, limit);

    // The exit button ends the program: the display comes back and the settings are written, and no
    // thread ran on the radar after the close handler let it go.
    xdotool("mousemove 150 15 click 1");
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_EQ(program_log().find("pointer to null refobject"), std::string::npos) << program_log();
    const auto s = x.state();
    EXPECT_EQ(s.width, 1024u);
    EXPECT_EQ(s.height, 768u);
    ASSERT_TRUE(fs::exists("config.dat"));
    EXPECT_EQ(fs::file_size("config.dat"), tvx::config::config_file_size);
    EXPECT_GE(fs::last_write_time("config.dat"), started);
}

TEST_F(Program, AnAdministratorRunLeavesTheDisplayAlone) {
    start({"-admin"});
    QImage shot;
    ASSERT_TRUE(wait_until([&] {
        shot = screenshot(x, "console_admin.png");
        // The window's background beside the speed panel, with the window centred on the 1024x768 screen.
        return !shot.isNull() && shot.pixelColor(126, 400) == QColor(0x00, 0x5D, 0xA5);
    })) << "no window in the middle of the screen";
    EXPECT_EQ(x.state().width, 1024u);
    // The designed size, centred: the screen's own black around it.
    EXPECT_EQ(shot.pixelColor(100, 384), QColor(0, 0, 0));
    focus_console();
    // A termination request ends the program as its exit button does: the settings are saved.
    const auto asked = fs::file_time_type::clock::now();
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for_exit(), 0);
    ASSERT_TRUE(fs::exists("config.dat"));
    EXPECT_GE(fs::last_write_time("config.dat"), asked);
    EXPECT_EQ(x.state().width, 1024u);
}

TEST_F(Program, ATerminationRequestWhileTheWindowIsBuiltEndsTheProgramAsItsExitButtonDoes) {
    start({});
    // The display switches while the main window is being built, before the message loop runs.
    ASSERT_TRUE(tvx::test::wait_for([&] { return x.state().width == 800; }, tvx::test::patient, 1ms))
        << "the display did not switch";
    const auto asked = fs::file_time_type::clock::now();
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for_exit(), 0) << program_log();
    ASSERT_TRUE(fs::exists("config.dat"));
    EXPECT_GE(fs::last_write_time("config.dat"), asked) << "the settings are saved at the end";
    EXPECT_EQ(x.state().width, 1024u) << "the display goes back";
}

TEST_F(Program, TheSettingsDialogChangesTheLimitAndAMarkedClipIsBurnedToAnImage) {
    // The CD staging folder under a data folder of the test's own.
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    start({"-runcamera"});
    ASSERT_TRUE(wait_until([] { return !clips().empty(); })) << "no automatic clip";
    focus_console();
    const QImage before = screenshot(x, "console_limit_before.png");
    ASSERT_FALSE(before.isNull());

    // The settings button; a new limit typed into its edit and applied with Return; then "Отмена".
    // A limit above every vehicle also ends the automatic clips, so the list stays as it is below.
    xdotool("mousemove 58 16 click 1");
    const auto dialog = window_corner("Настройка");
    ASSERT_TRUE(dialog) << "no settings dialog";
    const auto [dx, dy] = *dialog;
    focus_window("Настройка");
    xdotool("mousemove " + std::to_string(dx + 54) + " " + std::to_string(dy + 186) +
            " click 1 key ctrl+a type 300");
    xdotool("key Return");
    ASSERT_TRUE(wait_until([] { return stored_limit() == 300; })) << "apply did not store the limit";
    const auto applied = std::chrono::steady_clock::now();
    xdotool("mousemove " + std::to_string(dx + 268) + " " + std::to_string(dy + 278) + " click 1");
    ASSERT_TRUE(wait_until([&] { return !window_shown("Настройка"); })) << "the settings dialog stayed open";

    // The main window's limit display (Label12 in the speed panel) shows the new value.
    ASSERT_TRUE(wait_until([&] {
        const QImage now = screenshot(x, "console_limit_after.png");
        return !now.isNull() && pixels_of(now, 483, 53, 52, 39) != pixels_of(before, 483, 53, 52, 39);
    })) << "the limit display did not change";

    // A clip under way when the limit rose ends within its length; after it the list holds still.
    ASSERT_TRUE(wait_until(
        [&] { return std::chrono::steady_clock::now() - applied > std::chrono::seconds(clip_seconds + 1); }));
    const std::vector<clipname_t> listed = clips();

    // The selected clip marked through the list's menu, then the burn: no optical drive here, so an
    // image file, asked for in the save dialog; the question afterwards answered No.
    focus_console();
    choose_from_menu(600, 140, "Down Down Return");
    choose_from_menu(600, 140, "Down Down Down Return");
    const std::string image = (folder.path() / "disc.iso").string();
    ASSERT_TRUE(window_corner("Записать образ диска")) << "no question where the image goes";
    focus_window("Записать образ диска");
    xdotool("key ctrl+a type '" + image + "'");
    xdotool("key Return");
    ASSERT_TRUE(window_corner("Внимание")) << "no question after the burn";
    focus_window("Внимание");
    xdotool("key Escape");

    // The image holds one listed clip, its video and its thumbnail; every clip is still there.
    const auto files = tvx::test::disc_files(image);
    ASSERT_EQ(files.size(), 2u);
    const std::string name = files[0].substr(1, files[0].size() - 5);
    EXPECT_EQ(files[0], "/" + name + ".avi");
    EXPECT_EQ(files[1], "/thumbnail/" + name + ".jpg");
    bool listed_clip = false;
    for (auto clip : listed)
        listed_clip = listed_clip || name == clip.name.c_str();
    EXPECT_TRUE(listed_clip) << name;
    EXPECT_EQ(clips().size(), listed.size()) << "answered No: nothing deleted";

    xdotool("mousemove 150 15 click 1");
    EXPECT_EQ(wait_for_exit(), 0);
    ::unsetenv("XDG_DATA_HOME");
}

// "ПРОСМОТР": the selected clip opens in the player that scripts/setup installs for AVI files; the
// player ends with its own key or at the clip's end, and a player that ended well leaves nothing to
// tell.
TEST_F(Program, ViewOpensTheSelectedClipInThePlayer) {
    start({"-runcamera"});
    // The list shows the clip once the console has rescanned the store: its selected cell is white. On a
    // busy machine more clips may have come before the picture, and the selection moves down with its
    // clip: it may be in any of the three rows shown whole.
    ASSERT_TRUE(wait_until([&] {
        const QImage shot = screenshot(x, "console_view_listed.png");
        if (shot.isNull()) return false;
        for (const int row_bottom : {200, 332, 464})
            if (shot.pixelColor(560, row_bottom) == QColor(Qt::white)) return true;
        return false;
    })) << "no clip listed: console_view_listed.png";
    // The click starts the opener (xdg-open, which lives as long as the player); a click that started
    // none within 10 s (seen now and then on a busy machine) is given again.
    const std::string openers = "pgrep -P " + std::to_string(pid) + " -x xdg-open >/dev/null";
    focus_console();
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (attempt > 0)
            std::printf("note: no player started after a click on \"ПРОСМОТР\"; clicked again\n");
        xdotool("mousemove 721 56 click 1");
        opened = wait_until([&] { return run(openers) == 0; }, 10s);
    }
    ASSERT_TRUE(opened) << "no player started: " << program_log();

    std::string title;
    const std::string find_player = "DISPLAY=" + x.name() +
                                    " timeout 30 xdotool search --sync --name '\\.avi - mpv$' getwindowname "
                                    "2>/dev/null";
    ASSERT_TRUE(wait_until([&] {
        if (FILE* out = ::popen(find_player.c_str(), "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, out)) title = line;
            ::pclose(out);
        }
        return title.find(".avi - mpv") != std::string::npos;
    })) << "no player window: "
        << program_log();
    const std::string name = title.substr(0, title.find(".avi"));
    bool listed = false;
    for (auto clip : clips())
        listed = listed || name == clip.name.c_str();
    EXPECT_TRUE(listed) << title;
    EXPECT_FALSE(screenshot(x, "console_player.png").isNull());

    // The player ends by itself at the end of the clip, which may have come already; q ends it sooner.
    run("DISPLAY=" + x.name() +
        " timeout 30 xdotool search --name '\\.avi - mpv$' windowfocus --sync key q >/dev/null 2>&1");
    ASSERT_TRUE(wait_until([&] { return run(openers) != 0; })) << "the player did not end";
    const std::string box = "DISPLAY=" + x.name() + " xdotool search --name 'Внимание' >/dev/null 2>&1";
    EXPECT_FALSE(wait_until([&] { return run(box) == 0; }, 2s)) << "a player that ended well is no failure";

    xdotool("mousemove 150 15 click 1");
    EXPECT_EQ(wait_for_exit(), 0);
}

// The X server going away in the middle of a clip ends the program as a termination request does:
// the clip finished under its own name, the settings written, nothing left running on what is gone.
class DisplayLoss : public Program {
protected:
    // Starts the program, waits for a clip under way, runs `meanwhile`, then ends the X server.
    void lose_display_during_a_clip(const std::function<void()>& meanwhile) {
        {
            config_t settings;
            settings.speed_limit = limit;
            settings.clip_length = 60; // still recording when the display goes
            ASSERT_TRUE(settings.save());
        }
        start({"-runcamera"});
        // A clip under way: the temporary file grows past its headers with some frames.
        ASSERT_TRUE(wait_until([&] {
            std::error_code ec;
            return fs::file_size(temporary, ec) > 16 * frame_bytes && !ec;
        })) << "no clip under way: "
            << program_log();
        ASSERT_TRUE(clips().empty()) << "a clip ended before the display went";
        meanwhile();

        const auto lost = fs::file_time_type::clock::now();
        const std::uintmax_t recorded = fs::file_size(temporary);
        x.kill_now();
        EXPECT_EQ(wait_for_exit(), 0) << program_log();

        const std::string log = program_log();
        for (const char* fault : {"runtime error", "AddressSanitizer", "LeakSanitizer",
                                  "over-limit test:", "pointer to null refobject", "left running"})
            EXPECT_EQ(log.find(fault), std::string::npos) << fault << " in:\n" << log;
        EXPECT_NE(log.find("The display has gone"), std::string::npos) << log;
        // The capture object went before the exit, and with it the graph whose renderer draws in the
        // windows.
        std::ifstream kolbrin("Kolbrin.log");
        const std::string library_log(std::istreambuf_iterator<char>(kolbrin), {});
        EXPECT_NE(library_log.find("cvideo class destroyed"), std::string::npos) << library_log;

        // The clip is in the store under its own name, whole for both readers, and nothing waits for
        // recovery.
        EXPECT_FALSE(fs::exists(temporary));
        std::vector<clipname_t> stored = clips();
        ASSERT_EQ(stored.size(), 1u);
        const std::string path = "clips/" + std::string(stored[0].name.c_str()) + ".avi";
        EXPECT_GE(fs::file_size(path), recorded) << "frames recorded before the display went are lost";
        const auto probed = tvx::test::ffprobe_video(path, "stream=nb_read_frames", {"-count_frames"});
        EXPECT_EQ(probed.at("error"), "") << path;
        const int decoded = std::atoi(probed.at("nb_read_frames").c_str());
        EXPECT_GE(decoded, int(recorded / frame_bytes)) << path;
        // Our reader counts the skipped slots too, 40 ms each.
        AVIFrameUnpackT reader;
        ASSERT_TRUE(reader.open(path.c_str())) << path;
        EXPECT_GE(reader.frame_count(), decoded);
        std::vector<unsigned char> pixels(std::size_t(reader.info.dwWidth) * reader.info.dwHeight * 3);
        EXPECT_TRUE(reader.read_frame(reader.frame_count() - 1, pixels.data(), pixels.size()))
            << "the last frame";
        EXPECT_EQ(stored[0].record.limit, limit);

        ASSERT_TRUE(fs::exists("config.dat"));
        EXPECT_EQ(fs::file_size("config.dat"), tvx::config::config_file_size);
        EXPECT_GE(fs::last_write_time("config.dat"), lost);
    }

    const fs::path temporary = "clips/~temporary.avi";
    static constexpr std::uintmax_t frame_bytes = 640 * 480 * 3; // the test signal, uncompressed
};

TEST_F(DisplayLoss, WhileRecording) {
    lose_display_during_a_clip([] {});
}

// The settings dialog runs a message loop of its own; the end starts from there.
TEST_F(DisplayLoss, WhileTheSettingsDialogIsOpen) {
    lose_display_during_a_clip([&] {
        focus_console();
        xdotool("mousemove 58 16 click 1");
        ASSERT_TRUE(window_corner("Настройка")) << "no settings dialog";
    });
}

// A file size limit below one clip: the clip's frames beyond it are lost and reported, and the
// program keeps running and ends normally.
TEST_F(Program, AClipThatReachesTheFileSizeLimitIsReportedAndTheProgramGoesOn) {
    file_size_limit = 4 << 20; // a few uncompressed test-signal frames
    start({"-runcamera"});
    ASSERT_TRUE(wait_until([&] { return program_log().find("lost") != std::string::npos; }))
        << "no report of the lost frames: " << program_log();
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";
    xdotool("mousemove 150 15 click 1");
    EXPECT_EQ(wait_for_exit(), 0);
}

// The windows on a display with a window manager, as scripts/run gives an operator on VNC: the recorded
// speeds in the shipped face, menu separators without text, Qt's own texts in Russian, and the preview
// and the capture dialog with title bars, closed as an operator closes them.
TEST_F(Program, AnOperatorSeesTheWindowsWholeInRussianAndClosesTheDialogs) {
    ASSERT_TRUE(x.start_window_manager()) << "no window manager";
    ASSERT_TRUE(x.add_key("Cyrillic_de")) << "no key for д";
    start({"-runcamera"});
    ASSERT_TRUE(wait_until([&] {
        const QImage shot = screenshot(x, "operator_console.png");
        return !shot.isNull() && shot.width() == 800 && shot.pixelColor(12, 60) == QColor(0x00, 0x57, 0x97);
    })) << "the console does not fill the screen";

    // The red box beside "скорость 1, км/ч" while a clip records (it blinks): a speed in digits of the
    // shipped face, read against the file's own (a picture taken while the box repaints
    // is taken again).
    ensure_gui();
    const std::string face = (fs::path(TARVEX_PROGRAM).parent_path() / "resources/fonts/impact.otf").string();
    const QRect box(120, 66, 32, 23);
    std::optional<int> speed;
    ASSERT_TRUE(wait_until([&] {
        const QImage shot = screenshot(x, "operator_recorded_speed.png");
        if (shot.isNull() || shot.pixelColor(box.left() + 1, box.top() + 1) != QColor(Qt::red)) return false;
        speed = console_test::read_speed(console_test::text_shape(shot.copy(box)), face, 19);
        return speed.has_value();
    })) << "no recorded speed in the shipped face: operator_recorded_speed.png";
    ASSERT_TRUE(wait_until([] { return !clips().empty(); })) << "no automatic clip";

    // The video panel's menu: three items and a separator line, lower than an item.
    focus_console();
    xdotool("mousemove 300 250 click 3");
    const auto menu = popup_at(300, 250);
    ASSERT_TRUE(menu) << "no menu";
    // Its three lines of text, once it has painted them.
    std::vector<int> lines;
    wait_until([&] {
        lines = text_line_tops(screenshot(x, "operator_video_menu.png").copy(*menu));
        return lines.size() == 3;
    });
    ASSERT_EQ(lines.size(), 3u) << "operator_video_menu.png";
    const int item_height = lines[2] - lines[1];
    EXPECT_LT(menu->height(), 3 * item_height + item_height * 4 / 5) << "a separator as high as an item";

    // "Свойства", the last item: the capture dialog, with a title bar; Escape closes it.
    xdotool("key Up Return");
    const std::string capture = "Video Configuration";
    ASSERT_TRUE(window_corner(capture)) << "no capture dialog";
    screenshot(x, "operator_capture_dialog.png");
    EXPECT_GT(title_bar_height(capture), 10);
    focus_window(capture);
    xdotool("key Escape");
    EXPECT_TRUE(wait_until([&] { return !window_shown(capture); })) << "Escape did not close it";

    // "ПЕЧАТЬ": the preview, with a title bar whose close button closes it.
    focus_console();
    xdotool("mousemove 607 56 click 1");
    const std::string preview = "Предварительный просмотр";
    const auto corner = window_corner(preview);
    ASSERT_TRUE(corner) << "no preview";
    const auto frame = frame_of(preview);
    ASSERT_TRUE(frame) << "no frame around the preview";
    const int title = title_bar_height(preview);
    EXPECT_GT(title, 10) << "no title bar";
    screenshot(x, "operator_preview.png");
    // The close button is the title bar's last, at its right end.
    xdotool("mousemove " + std::to_string(frame->right() - 10) + " " +
            std::to_string(frame->top() + title / 2) + " click 1");
    EXPECT_TRUE(wait_until([&] { return !window_shown(preview); })) << "the close button did not close it";

    // The question before a clip is deleted answers in Russian: "д" is the mnemonic of "Да".
    focus_console();
    xdotool("key Delete");
    ASSERT_TRUE(window_corner("Внимание")) << "no question";
    screenshot(x, "operator_delete_question.png");
    // New clips may arrive meanwhile: one of those listed when the question came goes.
    auto names = [] {
        std::set<std::string> listed;
        for (clipname_t clip : clips())
            listed.insert(clip.name.c_str());
        return listed;
    };
    const std::set<std::string> asked = names();
    xdotool("key Cyrillic_de"); // the question is the active window: it has the keyboard
    EXPECT_TRUE(wait_until([&] {
        const std::set<std::string> now = names();
        return std::any_of(asked.begin(), asked.end(),
                           [&](const std::string& name) { return !now.count(name); });
    })) << "no \"Да\" button";

    focus_console();
    xdotool("mousemove 150 15 click 1");
    EXPECT_EQ(wait_for_exit(), 0);
}

} // namespace
