// From a radar reply over the limit to the recording deadline set: the main window with its radar
// polling a simulated Sorvan and its watch thread, on the test-signal camera. Each iteration lets the
// radar report a vehicle over the limit; the time runs from the moment the radar builds that reply
// (it goes on the wire at once) until the recorder's deadline is set, and is reported as manual time;
// the counter longest_ms is the slowest iteration.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "console/unit1.h"
#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "platform/display/display.h"
#include "platform/dshow/registry.h"
#include "platform/ftd2xx/simulated_radar.h"
#include "platform/vcl/params.h"
#include "platform/win32/beep.h"

namespace {

using clock_type = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, std::chrono::seconds within = std::chrono::seconds(20)) {
    const auto end = clock_type::now() + within;
    while (!done()) {
        if (clock_type::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_OverLimitToDeadline(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("tarvex-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tvx::win32::set_beep_sink([](DWORD, DWORD) {});
    tvx::dshow::list_system_devices(false, true);
    vcl::set_command_line({"tarvex", "-admin"});
    cfg.speed_limit = 60;
    cfg.clip_length = 1;
    cfg.mobility = 0;

    std::atomic<bool> over{false};
    std::atomic<clock_type::rep> reply_at{0};
    auto radar = std::make_shared<tvx::ftd2xx::simulated_sorvan>();
    radar->set_speed_source([&] {
        if (!over) return tvx::ftd2xx::radar_speeds{0, 0, 0};
        clock_type::rep none = 0;
        reply_at.compare_exchange_strong(none, clock_type::now().time_since_epoch().count());
        return tvx::ftd2xx::radar_speeds{90, 0, 0};
    });
    tvx::ftd2xx::register_device(radar);

    auto* form = new TForm1(nullptr);
    form->cbVideoEnable->SetChecked(true);
    if (!wait_until([&] { return radar_ptr.get()->not_ready == 0; })) state.SkipWithError("radar not ready");

    double longest_ms = 0;
    for (auto _ : state) {
        over = false;
        wait_until([&] {
            return radar_ptr.get()->reading.load().speed1 == 0 && form->recorder.deadline.load() == 0;
        });
        reply_at = 0;
        over = true;
        if (!wait_until([&] { return form->recorder.deadline.load() != 0; })) {
            state.SkipWithError("no clip started");
            break;
        }
        const auto deadline_at = clock_type::now();
        const auto replied = clock_type::time_point(clock_type::duration(reply_at.load()));
        const double seconds = std::chrono::duration<double>(deadline_at - replied).count();
        state.SetIterationTime(seconds);
        longest_ms = std::max(longest_ms, seconds * 1000);
        over = false;
        form->recorder.stop_record();
    }

    state.counters["longest_ms"] = longest_ms;
    form->Close();
    TObject::Free(form);
    tvx::ftd2xx::unregister_device(radar);
    tvx::win32::set_beep_sink({});
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OverLimitToDeadline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
