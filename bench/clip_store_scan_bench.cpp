// The clip store's scan over a warm store of 1,000, 10,000 and 100,000 clips: thumbnails of a
// thumbnail's usual size ending with the recorder's own trailer, each beside its (empty) video.

#include <benchmark/benchmark.h>

#include "bench/bench_clip_store.h"
#include "engine/recording/cliplist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t jpeg_bytes = 4096;

// A store of n clips in a folder of its own, removed at the end of the run.
class store {
public:
    explicit store(int n) {
        std::string pattern = (fs::temp_directory_path() / "tarvex-cliplist-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
        fs::create_directories(root_ / "clips" / "thumbnail");
        std::vector<BYTE> jpeg(jpeg_bytes, 0x5A);
        jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[jpeg_bytes - 2] = 0xFF, jpeg[jpeg_bytes - 1] = 0xD9;
        // Clip times in shuffled order, so that the list's order owes nothing to the file names.
        std::vector<int> seconds(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            seconds[std::size_t(i)] = i;
        std::shuffle(seconds.begin(), seconds.end(), std::mt19937(7));
        for (int i = 0; i < n; ++i)
            tvx::bench::write_clip(root_, i, seconds[std::size_t(i)], jpeg);
    }
    ~store() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

store& store_of(int n) {
    static std::map<int, std::unique_ptr<store>> stores;
    auto& s = stores[n];
    if (!s) s = std::make_unique<store>(n);
    return *s;
}

void scan_clip_store(benchmark::State& state) {
    const int n = int(state.range(0));
    const fs::path previous = fs::current_path();
    fs::current_path(store_of(n).root());
    cliplist_t list;
    list.scan(); // the store's files and folders are in the cache from here on
    if (list.count() != std::size_t(n)) state.SkipWithError("the scan did not list every clip");
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
        list.scan();
        benchmark::DoNotOptimize(list.clips.data());
    }
    fs::current_path(previous);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel(std::to_string(n) + " clips, warm, in " + fs::temp_directory_path().string());
}

} // namespace

BENCHMARK(scan_clip_store)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
