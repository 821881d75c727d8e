// The status timer, the over-limit test and the recording control, against a simulated Sorvan radar
// and lens and the test-signal camera, with the window's own threads running.

#include "tests/console/console_fixture.h"

#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "platform/dshow/registry.h"
#include "platform/win32/ticks.h"
#include "video/log.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using console_test::mb;
using tvx::test::registered;
using vcl_test::wait_for;

class RecordingControl : public console_test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        tvx::dshow::list_system_devices(false, true);
        cfg.speed_limit = 60;
        cfg.clip_length = 1;
        cfg.mobility = 0;
        cfg.show_patrol_speed = 0;
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        tvx::dshow::list_system_devices(true, true);
    }

    // The window with the radar answering and, when asked, the camera running.
    void open_ready(bool camera) {
        open({"-admin"});
        form->Show();
        ASSERT_TRUE(wait_for([&] { return radar_ptr.get()->not_ready.load() == 0; }, 15000));
        if (camera) {
            form->cbVideoEnable->SetChecked(true);
            ASSERT_FALSE(form->recorder.camera.empty());
            ASSERT_TRUE(form->recorder.camera.get()->isactive());
        }
    }
    void radar_shows(int speed1, int speed2, int mobility = 0) {
        sorvan->set_speeds({speed1, speed2, 0});
        radar_ptr.get()->set_mobility(mobility);
        ASSERT_TRUE(wait_for([&] {
            auto r = radar_ptr.get();
            const tvx::devices::radar_reading shown = r->reading.load();
            return r->not_ready == 0 && r->settings_changed == 0 && shown.speed1 == speed1 &&
                   shown.speed2 == speed2 && r->mobility == mobility;
        }));
    }
    // Proof that the watch thread ran its test again: it rewrites the speed under test every tick.
    void watch_ticked(LONG speed) {
        form->recorder.live_speed.store(sentinel_speed);
        ASSERT_TRUE(wait_for([&] { return form->recorder.live_speed.load() == speed; }));
    }
    static constexpr LONG sentinel_speed = -999;
    // A field of the recorder's record as the watch thread, which rewrites it meanwhile, left it.
    template <class T> static T whole(T& field) { return std::atomic_ref<T>(field).load(); }
    // Two beeps for every clip that started.
    int clips_started() const { return beeps.load() / 2; }
    // Ends a clip under way and waits until the recorder is idle again: closing and naming a clip under
    // the sanitizers on a loaded machine takes longer than the window tests' usual wait.
    void end_clip() {
        form->recorder.stop_record();
        ASSERT_TRUE(
            wait_for([&] { return form->recorder.deadline.load() == 0; }, int(tvx::test::patient.count())));
    }
    void key(QEvent::Type type, int qt_key, bool repeat = false,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = form->recBut->widget();
        QKeyEvent e(type, qt_key, mods, qt_key == Qt::Key_Space ? " " : "", repeat);
        QApplication::sendEvent(target, &e);
    }

    registered<tvx::ftd2xx::simulated_sorvan> sorvan;
};

struct over_limit_case {
    const char* what;
    int speed1, speed2, mobility;
    bool armed;
    bool starts;
};

TEST_F(RecordingControl, OverLimitDecisions) {
    open_ready(true);
    const over_limit_case cases[] = {
        {"at the limit", 60, 0, 0, true, false},
        {"one above", 61, 0, 0, true, true},
        {"stationary tests speed 1 only", 10, 90, 0, true, false},
        {"moving tests the target", 50, 61, 1, true, true},
        {"moving never tests the patrol car", 120, 40, 1, true, false},
        {"disarmed", 90, 0, 0, false, false},
    };
    for (const over_limit_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Speeds down first, so that changing the mode cannot test a speed of the previous case.
        radar_shows(0, 0, radar_ptr.get()->mobility);
        radar_shows(0, 0, c.mobility);
        if (form->bAutoRecord->Checked() != c.armed) form->bAutoRecordClick(form->bAutoRecord);
        ASSERT_EQ(form->recorder.deadline.load(), 0u);
        const int before = clips_started();
        radar_shows(c.speed1, c.speed2, c.mobility);
        if (c.starts) {
            ASSERT_TRUE(wait_for([&] { return clips_started() == before + 1; }));
            EXPECT_EQ(whole(form->recorder.record.radar_ok), 1);
            EXPECT_EQ(whole(form->recorder.record.limit), 60);
            EXPECT_EQ(whole(form->recorder.record.test_speed), c.mobility ? c.speed2 : c.speed1);
            // Still above the limit while the clip runs: no second clip.
            watch_ticked(c.mobility ? c.speed2 : c.speed1);
            EXPECT_EQ(clips_started(), before + 1);
            radar_shows(0, 0, c.mobility);
            end_clip();
            // Moving mode: the finished clip disarms automatic recording before another can start.
            if (c.mobility) {
                ASSERT_TRUE(wait_for([&] { return !form->bAutoRecord->Checked(); }));
                EXPECT_EQ(clips_started(), before + 1);
            }
        } else {
            watch_ticked(c.mobility ? c.speed2 : c.speed1);
            EXPECT_EQ(clips_started(), before);
            EXPECT_EQ(form->recorder.deadline.load(), 0u);
        }
    }
}

TEST_F(RecordingControl, ABusyWindowThreadDoesNotHoldTheOverLimitTest) {
    open_ready(true);
    sorvan->set_speeds({95, 0, 0});
    // The window thread is held (as by a lens command or a dialog's wait) and handles no events.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (form->recorder.deadline.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_NE(form->recorder.deadline.load(), 0u) << "the clip waited for the window thread";
    EXPECT_EQ(whole(form->recorder.record.test_speed), 95);
    radar_shows(0, 0);
    end_clip();
}

TEST_F(RecordingControl, WithoutACameraNothingStartsAndTheTestKeepsTrying) {
    open_ready(false);
    radar_shows(99, 0);
    watch_ticked(99);
    EXPECT_EQ(clips_started(), 0);
    form->cbVideoEnable->SetChecked(true);
    EXPECT_TRUE(wait_for([&] { return clips_started() >= 1; })) << "the next tick after the camera came up";
    end_clip();
}

// The close handler lets the radar go; a test that runs after it (on the watch thread or any other)
// finds no radar and leaves the recorder's record as it is, without the empty holder's error.
TEST_F(RecordingControl, TheOverLimitTestLeavesAnEmptiedRadarHolderAlone) {
    open_ready(false);
    radar_shows(99, 0);
    watch_ticked(99);
    radar_ptr.release();
    form->recorder.live_speed.store(sentinel_speed);
    EXPECT_NO_THROW(form->TestOverLimit());
    EXPECT_EQ(form->recorder.live_speed.load(), sentinel_speed);
    EXPECT_EQ(clips_started(), 0);
}

// The radar answers each request with the other of two readings, one over the limit and one under
// it. Every clip's record holds one of them whole, and each automatic clip holds the reading that
// started it, wherever the replies fall between the test, the clip's start and its first frame.
TEST_F(RecordingControl, EachClipRecordsOneWholeReadingWhileTheRadarAlternates) {
    open_ready(true);
    // The radar's pauses, the watch's ticks and the clips run five times fast, so that the replies
    // come as fast as the link allows and many fall between a test and the clip's first frame.
    struct fast_clock {
        fast_clock() { tvx::win32::set_clock_rate(5); }
        ~fast_clock() { tvx::win32::set_clock_rate(1); }
    } fast;
    const tvx::ftd2xx::radar_speeds over{95, 12, 0}, under{30, 71, 0};
    std::atomic<unsigned> replies{0};
    sorvan->set_speed_source([&] { return replies++ % 2 ? under : over; });
    constexpr std::size_t wanted = 6;
    const auto listed = [] {
        cliplist_t store;
        store.scan();
        return store.clips;
    };
    const bool recorded = wait_for([&] { return listed().size() >= wanted; }, 60000);
    sorvan->set_speed_source({});
    end_clip();
    ASSERT_TRUE(recorded) << listed().size() << " clips";
    for (const clipname_t& clip : listed()) {
        const cliprecord_t& r = clip.record;
        SCOPED_TRACE(std::to_string(r.speed1) + " " + std::to_string(r.speed2) + " " +
                     std::to_string(r.test_speed));
        EXPECT_TRUE((r.speed1 == over.first && r.speed2 == over.second) ||
                    (r.speed1 == under.first && r.speed2 == under.second));
        EXPECT_EQ(r.limit, 60);
        EXPECT_GT(r.test_speed, r.limit);
        EXPECT_EQ(r.test_speed, r.speed1) << "stationary: speed 1 is tested";
        EXPECT_EQ(r.radar_ok, 1);
    }
}

TEST_F(RecordingControl, TheRecordOfAClipStart) {
    cfg.mobility = 1;
    cfg.direction = 1;
    cfg.speed_limit = 70;
    open_ready(false);
    radar_shows(72, 35, 1);
    ASSERT_EQ(radar_ptr.get()->direction, 1);
    EXPECT_TRUE(form->StartRecord(true));
    cliprecord_t& r = form->recorder.record;
    EXPECT_EQ(whole(r.speed1), 72);
    EXPECT_EQ(whole(r.speed2), 35);
    EXPECT_EQ(whole(r.test_speed), 35) << "moving: the target";
    EXPECT_EQ(whole(r.direction), 1);
    EXPECT_EQ(whole(r.mode), 1);
    EXPECT_EQ(whole(r.limit), 70);
    EXPECT_EQ(form->recorder.deadline.load(), 0u) << "no camera, no clip";
}

TEST_F(RecordingControl, AManualClipWithoutARadarRecordsItsAbsence) {
    sorvan->unplug();
    open({"-admin"});
    form->Show();
    form->cbVideoEnable->SetChecked(true);
    form->recButMouseDown(form->recBut, mbLeft, 0, 0, 0);
    EXPECT_NE(form->recorder.deadline.load(), 0u);
    const cliprecord_t& r = form->recorder.record;
    EXPECT_EQ(r.direction, -1);
    EXPECT_EQ(r.mode, -1);
    EXPECT_EQ(r.speed1, 0);
    EXPECT_EQ(r.speed2, 0);
    EXPECT_EQ(r.test_speed, 0);
    EXPECT_EQ(r.radar_ok, 0);
    form->recButMouseUp(form->recBut, mbLeft, 0, 0, 0);
    EXPECT_EQ(form->recorder.deadline.load(), 0u);
}

TEST_F(RecordingControl, HeldSpaceGivesOneClipAndItsReleaseEndsIt) {
    open_ready(true);
    form->recBut->SetFocus();
    key(QEvent::KeyPress, Qt::Key_Space);
    for (int i = 0; i < 5; ++i)
        key(QEvent::KeyPress, Qt::Key_Space, true);
    EXPECT_EQ(clips_started(), 1);
    EXPECT_TRUE(form->manual_recording);
    EXPECT_NE(form->recorder.deadline.load(), 0u);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(form->recorder.deadline.load(), 0u);
    EXPECT_FALSE(form->manual_recording);
    EXPECT_EQ(clips_started(), 1);
}

TEST_F(RecordingControl, APressDuringAnAutomaticClipNeitherStartsNorCutsIt) {
    open_ready(true);
    cfg.change([] { cfg.clip_length = 30; });
    radar_shows(80, 0);
    ASSERT_TRUE(wait_for([&] { return clips_started() == 1; }));
    form->recButMouseDown(form->recBut, mbLeft, 0, 0, 0);
    form->recButMouseUp(form->recBut, mbLeft, 0, 0, 0);
    EXPECT_NE(form->recorder.deadline.load(), 0u);
    EXPECT_EQ(clips_started(), 1);
    end_clip();
}

// An automatic clip is due its configured length after it starts, however long: the deadline does not
// wrap, and a wrapped one would end the clip at once.
TEST_F(RecordingControl, AnAutomaticClipIsDueItsLengthAfterItStartsHoweverLong) {
    open_ready(true);
    for (const int seconds : {2, 3601, 100000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(seconds);
        cfg.change([&] { cfg.clip_length = seconds; });
        const ULONGLONG length = ULONGLONG(seconds) * 1000;
        const ULONGLONG before = GetTickCount64();
        ASSERT_TRUE(form->StartRecord(false));
        const ULONGLONG after = GetTickCount64();
        const ULONGLONG due = form->recorder.deadline.load();
        EXPECT_GE(due, before + length);
        EXPECT_LE(due, after + length);
        end_clip();
    }
}

TEST_F(RecordingControl, CtrlReleaseTogglesAutomaticRecordingOnce) {
    open_ready(false);
    form->recBut->SetFocus();
    key(QEvent::KeyPress, Qt::Key_Control);
    key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_FALSE(form->bAutoRecord->Checked());
    key(QEvent::KeyPress, Qt::Key_Control);
    key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_TRUE(form->bAutoRecord->Checked());
}

TEST_F(RecordingControl, HeldZoomKeySendsOneZoomAndOneStop) {
    registered<tvx::ftd2xx::simulated_lens> lens;
    open_ready(false);
    ASSERT_TRUE(lens_ptr.get()->present);
    // The reference: one press and release of the zoom button.
    int frames = lens->frames();
    form->butZoomInMouseDown(form->butZoomIn, mbLeft, 0, 0, 0);
    form->butZoomInMouseUp(form->butZoomIn, mbLeft, 0, 0, 0);
    const int per_press = lens->frames() - frames;
    ASSERT_GT(per_press, 0);
    // The key held with repeats, each event reaching the window twice through the focused button.
    form->recBut->SetFocus();
    frames = lens->frames();
    key(QEvent::KeyPress, Qt::Key_Plus, false, Qt::KeypadModifier);
    for (int i = 0; i < 3; ++i)
        key(QEvent::KeyPress, Qt::Key_Plus, true, Qt::KeypadModifier);
    key(QEvent::KeyRelease, Qt::Key_Plus, false, Qt::KeypadModifier);
    EXPECT_EQ(lens->frames() - frames, per_press);
}

struct indicator_case {
    const char* what;
    bool ready, armed;
    TColor radar_font, auto_font, caption_back;
};

TEST_F(RecordingControl, IndicatorColoursFollowTheRadarAndTheArming) {
    const indicator_case cases[] = {
        {"ready and armed", true, true, clWhite, clWhite, 16768192},
        {"ready, disarmed", true, false, clWhite, 6436352, 16768192},
        {"not ready", false, true, 6436352, 6436352, 6044692},
    };
    open_ready(false);
    for (const indicator_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ready) {
            sorvan->replug();
        } else {
            sorvan->unplug();
        }
        ASSERT_TRUE(wait_for([&] { return (radar_ptr.get()->not_ready == 0) == c.ready; }));
        if (form->bAutoRecord->Checked() != c.armed) form->bAutoRecordClick(form->bAutoRecord);
        form->RefreshStatus();
        EXPECT_EQ(form->Label13->Font()->Color(), c.radar_font);
        EXPECT_EQ(form->lbAutoRecord->Font()->Color(), c.auto_font);
        EXPECT_EQ(form->lbCaptSpeed1->Color(), c.caption_back);
        EXPECT_EQ(form->lbCaptSpeed2->Color(), c.caption_back);
    }
}

TEST_F(RecordingControl, LimitDisplayShowsEveryDigitAndKeepsItsRightEdge) {
    open_ready(false);
    for (const LONG limit : {60, 110, 300, 5}) {
        SCOPED_TRACE(limit);
        cfg.speed_limit = limit;
        form->RefreshStatus();
        const std::string shown = std::to_string(limit);
        ASSERT_EQ(form->Label12->Caption(), shown);
        TCanvas measure;
        measure.Font()->Assign(*form->Label12->Font());
        EXPECT_GE(form->Label12->Width(), measure.TextWidth(shown)) << "digits cut";
        EXPECT_EQ(form->Label12->BoundsRect().Right, 475 + 52);
        EXPECT_EQ(form->Label12->Top(), 12);
        EXPECT_GE(form->Label12->Left(), form->Label5->Left()) << "out of the caption's box";
    }
}

struct disk_case {
    long long free_bytes;
    bool warns;
    bool store_missing = false;
};

TEST_F(RecordingControl, LowDiskWarningBlinksAtFiveHundredMegabytesOrLess) {
    open_ready(false);
    const disk_case cases[] = {
        {500 * mb, true},       {501 * mb - 1, true},
        {501 * mb, false},      {-1, true}, // a drive that cannot be asked
        {501 * mb, true, true},             // room enough, but the recorder cannot make its clip folders
    };
    for (const disk_case& c : cases) {
        SCOPED_TRACE(c.free_bytes);
        free_space = c.free_bytes;
        form->recorder.store_missing.store(c.store_missing);
        form->RefreshStatus();
        const TColor first = form->Label27->Color();
        form->RefreshStatus();
        const TColor second = form->Label27->Color();
        if (c.warns) {
            EXPECT_NE(first, second);
            EXPECT_TRUE((first == 8752634 && second == 13761746) || (first == 13761746 && second == 8752634));
        } else {
            EXPECT_EQ(first, TColor(9457920));
            EXPECT_EQ(second, TColor(9457920));
        }
    }
}

// A clips folder that cannot be made stops recording: the window says so once for each outage, in a
// message box, while the disk warning blinks.
TEST_F(RecordingControl, ClipFoldersThatCannotBeMadeAreToldOncePerOutage) {
    std::ofstream("clips") << 'x';
    open_ready(true);
    ASSERT_TRUE(wait_for([&] { return boxes.boxes.size() == 1; })) << "not a word in the window";
    EXPECT_TRUE(form->recorder.store_missing.load());
    const vcl_test::box_recorder::box box = boxes.boxes[0];
    EXPECT_EQ(box.caption, "Внимание");
    EXPECT_EQ(box.type, UINT(MB_ICONWARNING | MB_OK));
    const std::string folder = (std::filesystem::current_path() / "clips").string();
    for (const std::string& said :
         {std::string("Видеоклипы не записываются"), "«" + folder + "»",
          std::string("переименуйте или удалите"), std::string("возобновится сама")})
        EXPECT_NE(box.text.find(said), std::string::npos) << said << " in: " << box.text;

    // The status refreshes on: the warning blinks and nothing more is said.
    std::set<TColor> blinked;
    auto refreshes = [&](int n) {
        bool last = form->status_blink;
        int seen = 0;
        return wait_for([&] {
            if (form->status_blink != last) {
                last = form->status_blink;
                blinked.insert(form->Label27->Color());
                ++seen;
            }
            return seen >= n;
        });
    };
    ASSERT_TRUE(refreshes(4));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(blinked, (std::set<TColor>{8752634, 13761746}));

    // Mended: recording again, without a word; the next outage is told again.
    std::filesystem::remove("clips");
    ASSERT_TRUE(wait_for([&] { return !form->recorder.store_missing.load(); }));
    ASSERT_TRUE(refreshes(2));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    form->cbVideoEnable->SetChecked(false); // the recorder leaves the flag alone without a camera
    form->recorder.store_missing.store(true);
    ASSERT_TRUE(wait_for([&] { return boxes.boxes.size() == 2; })) << "a second outage";
    ASSERT_TRUE(refreshes(2));
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

struct captions_case {
    int mobility, show_patrol;
    bool first_visible;
    const char *first, *second;
    int second_left;
};

TEST_F(RecordingControl, SpeedCaptionsFollowTheMode) {
    open_ready(false);
    const captions_case cases[] = {
        {0, 0, true, "скорость 1, км/ч", "скорость 2, км/ч", 145},
        {0, 1, true, "скорость 1, км/ч", "скорость 2, км/ч", 145},
        {1, 1, true, "скор. патруля, км/ч", "скорость ТС, км/ч", 145},
        {1, 0, false, "скор. патруля, км/ч", "скорость ТС, км/ч", 5},
    };
    for (const captions_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mobility) + "/" + std::to_string(c.show_patrol));
        cfg.mobility = c.mobility;
        cfg.show_patrol_speed = c.show_patrol;
        form->ShowSpeedCaptions();
        EXPECT_EQ(form->lbCaptSpeed1->Visible(), c.first_visible);
        EXPECT_EQ(form->lbSpeed1->Visible(), c.first_visible);
        EXPECT_EQ(form->lbCaptSpeed1->Caption(), c.first);
        EXPECT_EQ(form->lbCaptSpeed2->Caption(), c.second);
        EXPECT_EQ(form->lbCaptSpeed2->Left(), c.second_left);
        EXPECT_EQ(form->lbSpeed2->Left(), c.second_left);
        EXPECT_EQ(form->lbLimSpeed2->Left(), 112 + c.second_left - 5);
    }
}

TEST_F(RecordingControl, RunCameraConnectsOnTheFirstRefreshOnly) {
    open({"-admin", "-runcamera"});
    form->Show();
    EXPECT_TRUE(form->cbVideoEnable->Checked()) << "the refresh of the show handler";
    EXPECT_FALSE(form->recorder.camera.empty());
    EXPECT_EQ(current_global->runcamera, 0);
    form->cbVideoEnable->SetChecked(false);
    form->RefreshStatus();
    EXPECT_FALSE(form->cbVideoEnable->Checked());
}

TEST_F(RecordingControl, PropertiesOpensTheCameraSettingsOnlyWithACamera) {
    open_ready(false);
    std::vector<std::string> shown;
    Application->OnModalBegin = [&](TCustomForm* f) {
        shown.push_back(f->Caption());
        f->Close();
    };
    form->N1->Click();
    EXPECT_TRUE(shown.empty()) << "no camera, no dialog";
    form->cbVideoEnable->SetChecked(true);
    form->N1->Click();
    Application->OnModalBegin = {};
    EXPECT_EQ(shown, std::vector<std::string>{"Video Configuration"});
}

TEST_F(RecordingControl, CameraWithoutADeviceLeavesTheBoxUnticked) {
    tvx::dshow::list_system_devices(false, false);
    open({"-admin"});
    form->Show();
    form->cbVideoEnable->SetChecked(true);
    EXPECT_FALSE(form->cbVideoEnable->Checked());
    EXPECT_TRUE(form->recorder.camera.empty());
    EXPECT_EQ(form->VIDEOWND->Caption(), "VIDEOCAM #1");
    // ReconnectCamera with the box unticked does nothing.
    form->ReconnectCamera();
    EXPECT_FALSE(form->cbVideoEnable->Checked());
    // Ticking again tries again from the start.
    tvx::dshow::list_system_devices(false, true);
    form->cbVideoEnable->SetChecked(true);
    EXPECT_TRUE(form->cbVideoEnable->Checked());
    EXPECT_FALSE(form->recorder.camera.empty());
}

// The captions a control showed each time it was painted.
class caption_spy : public QObject {
public:
    explicit caption_spy(TWinControl* c) : control(c) { control->widget()->installEventFilter(this); }
    ~caption_spy() override { control->widget()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted.push_back(control->Caption());
        return false;
    }
    TWinControl* control;
    std::vector<std::string> painted;
};

// The filters in the capture object's graph, as the library lists them in its log.
std::vector<std::string> filters_in_graph(CVIDEO& camera) {
    const char* const log = "graph.log";
    EXPECT_TRUE(kolbrin::reopen_log(log));
    camera.CurrentFilterListInGraph();
    std::ifstream in(log);
    std::vector<std::string> names;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == std::string(36, '-')) {
            if (inside) break;
            inside = true;
        } else if (inside) {
            names.push_back(line);
        }
    }
    return names;
}

// Connecting asks the capture object for the live picture from the tee without the overlay mixer and
// for deinterlacing as the settings say, before it opens the device, so that the chain is built so.
TEST_F(RecordingControl, ConnectingShowsTheWaitThenRunsTheCameraInPalBAt640Wide) {
    open_ready(false);
    for (const bool deinterlace : {false, true}) {
        SCOPED_TRACE(deinterlace ? "deinterlaced" : "as it comes");
        cfg.change([&] { cfg.deinterlace = deinterlace ? 1 : 0; });
        caption_spy spy(form->VIDEOWND);
        form->cbVideoEnable->SetChecked(true);
        ASSERT_FALSE(form->recorder.camera.empty());
        ASSERT_FALSE(spy.painted.empty());
        EXPECT_EQ(spy.painted.front(), "Подключение видеокамеры. Подождите...");
        EXPECT_EQ(spy.painted.back(), "VIDEOCAM #1");
        EXPECT_EQ(form->VIDEOWND->Caption(), "VIDEOCAM #1");
        auto camera = form->recorder.camera.get();
        ASSERT_NE(camera->get_capsDevice(), nullptr);
        EXPECT_EQ(camera->get_capsDevice()->formatvideo, 3) << "PAL B";
        EXPECT_EQ(camera->get_capsDevice()->no_preview.value, 1);
        EXPECT_EQ(camera->GetDeinterlaceMode(), deinterlace);
        const std::vector<std::string> filters = filters_in_graph(*camera);
        auto has = [&](const char* name) { return std::ranges::find(filters, name) != filters.end(); };
        EXPECT_TRUE(has("*smart_tee"));
        EXPECT_TRUE(has("*AVI Decompressor")) << "the preview from the tee";
        EXPECT_FALSE(has("*overlay")) << "no overlay mixer";
        EXPECT_EQ(has("*Deinterlace"), deinterlace);
        ASSERT_TRUE(wait_for([&] { return camera->GetFrameHeader() != nullptr; }));
        EXPECT_EQ(camera->GetFrameHeader()->biWidth, 640);
        EXPECT_EQ(std::abs(camera->GetFrameHeader()->biHeight), 480);
        form->cbVideoEnable->SetChecked(false);
    }
}

TEST_F(RecordingControl, LensButtonsSendTheirCommands) {
    registered<tvx::ftd2xx::simulated_lens> lens;
    open_ready(false);
    ASSERT_TRUE(lens_ptr.get()->present);
    const int autofocuses = lens->autofocuses();
    form->Button3Click(form->Button3);
    EXPECT_EQ(lens->autofocuses(), autofocuses + 1) << "AF";
    const int focus = lens->focus();
    form->Button4Click(form->Button4);
    EXPECT_EQ(lens->focus(), focus + ILens::focus_step) << "F+";
    form->Button5Click(form->Button5);
    EXPECT_EQ(lens->focus(), focus) << "F-";
    lens->set_zoom(5000);
    form->butZoomOutMouseDown(form->butZoomOut, mbLeft, 0, 0, 0);
    EXPECT_EQ(lens->zoom(), ILens::wide_position) << "zoom out";
}

// The recorded speeds blink with each status refresh while a clip runs, and go with its end; the lens
// panel shows once a lens has answered.
TEST_F(RecordingControl, RecordedSpeedsBlinkDuringAClipAndTheLensPanelShowsWithALens) {
    registered<tvx::ftd2xx::simulated_lens> lens;
    cfg.clip_length = 30;
    open_ready(true);
    EXPECT_TRUE(form->LensControl->Visible()) << "the show handler's refresh found the lens";
    radar_shows(80, 0);
    ASSERT_TRUE(wait_for([&] { return form->recorder.deadline.load() != 0; })) << "no clip started";
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        form->RefreshStatus();
        shown.push_back(form->lbLimSpeed1->Visible());
        EXPECT_EQ(form->lbLimSpeed1->Caption(), " 80 ");
        EXPECT_EQ(form->lbLimSpeed2->Visible(), shown.back());
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    EXPECT_NE(shown[2], shown[3]);
    radar_shows(0, 0); // no new clip after this one
    end_clip();
    form->RefreshStatus();
    EXPECT_FALSE(form->lbLimSpeed1->Visible());
    EXPECT_FALSE(form->lbLimSpeed2->Visible());
}

TEST_F(RecordingControl, WithoutALensTheLensPanelStaysHidden) {
    open_ready(false);
    form->RefreshStatus();
    EXPECT_FALSE(lens_ptr.get()->present);
    EXPECT_FALSE(form->LensControl->Visible());
}

} // namespace
