// The main window's clip list over a warm store of 10,000 clips: a rescan as the window makes one
// after a new clip (the store listed again, the grid sized), and one screen of the list painted from
// the decoded thumbnails, on Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include "bench/bench_clip_store.h"
#include "console/clip_files.h"
#include "console/thumb_cell.h"
#include "console/thumbnail_cache.h"
#include "engine/recording/cliplist.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/widget_bridge.h"

#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int clips = 10000;
// Runs during static initialisation, before any window is made; setenv's zero keeps a
// QT_QPA_PLATFORM already in the environment.
const bool offscreen = [] { return ::setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

// One 128x128 gradient picture encoded to JPEG in memory; all 10,000 thumbnails get these same
// bytes.
std::vector<BYTE> thumbnail_jpeg() {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            picture.Canvas()->SetPixel(x, y, TColor((x * 2) | (y * 2) << 8 | ((x + y) & 0xFF) << 16));
    TJPEGImage jpeg;
    jpeg.Assign(&picture);
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    const auto* data = static_cast<const BYTE*>(stream.Memory());
    return std::vector<BYTE>(data, data + stream.Size());
}

// The store, the list over it and the grid as the main window has them, made once for the run.
class clip_list_fixture {
public:
    // Clip i is written i seconds in, then the current directory is moved into the store before
    // the first scan and left there for the run.
    clip_list_fixture() {
        std::string pattern = (fs::temp_directory_path() / "tarvex-clip-list-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
        fs::create_directories(root_ / "clips" / "thumbnail");
        const std::vector<BYTE> jpeg = thumbnail_jpeg();
        for (int i = 0; i < clips; ++i)
            tvx::bench::write_clip(root_, i, i, jpeg);
        fs::current_path(root_);
        list_ = std::make_unique<cliplist_t>();
        list_->scan();

        vcl::ensure_windows();
        form_ = new TForm(nullptr);
        form_->SetBounds(0, 0, 300, 500);
        grid_ = new TStringGrid(form_);
        grid_->SetParent(form_);
        grid_->SetBounds(0, 0, 225, 449);
        grid_->SetBorderStyle(bsNone);
        grid_->SetColor(9457920);
        grid_->SetColCount(1);
        grid_->SetFixedCols(0);
        grid_->SetFixedRows(0);
        grid_->SetDefaultColWidth(205);
        grid_->SetDefaultRowHeight(130);
        grid_->SetGridLineWidth(2);
        grid_->SetScrollBars(ssVertical);
        grid_->SetDefaultDrawing(false);
        grid_->SetRowCount(int(list_->count()));
        // Each cell looks up its row's clip, asks the cache for that clip's thumbnail with the
        // shared decoder, and draws it with the selection state.
        grid_->OnDrawCell = [this](TObject*, int, int row, const TRect& cell, TGridDrawState state) {
            TCanvas* canvas = grid_->Canvas();
            canvas->Lock();
            clipname_t& clip = list_->at(std::size_t(row));
            string_t path = clip_thumbnail_path(*list_, clip);
            TBitmap* picture = thumbnails_.picture(path.c_str(), decoder_);
            tvx::console::draw_thumb_cell(*canvas, cell, clip, (state & gdSelected) != 0, picture);
            canvas->Unlock();
        };
        form_->Show();
    }
    // The form is freed with the grid it owns; the current directory is moved out of the store
    // before removing it, and the error_code overloads keep the destructor from throwing.
    ~clip_list_fixture() {
        TObject::Free(form_);
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(root_, ignored);
    }

    cliplist_t& list() { return *list_; }
    TStringGrid& grid() { return *grid_; }
    const tvx::console::thumbnail_cache& thumbnails() const { return thumbnails_; }

private:
    fs::path root_;
    std::unique_ptr<cliplist_t> list_;
    TForm* form_ = nullptr;
    TStringGrid* grid_ = nullptr;
    TJPEGImage decoder_;
    tvx::console::thumbnail_cache thumbnails_;
};

// Built on first use and kept until exit, so both benchmarks share one store, list, grid and
// thumbnail cache.
clip_list_fixture& fixture() {
    static clip_list_fixture f;
    return f;
}

// Each iteration clears, rescans and resizes the grid as after a new clip; the store is warm from
// the fixture's own scan, and the grid keeps at least one row.
void rescan_clip_list(benchmark::State& state) {
    clip_list_fixture& f = fixture();
    for (auto _ : state) {
        f.list().clear();
        f.list().scan();
        f.grid().SetRowCount(std::max(int(f.list().count()), 1));
    }
    if (f.list().count() != std::size_t(clips)) state.SkipWithError("the store did not list every clip");
    state.SetLabel(std::to_string(f.list().count()) + " clips");
}

void paint_one_screen(benchmark::State& state) {
    clip_list_fixture& f = fixture();
    // Selects the middle row, 5,000; the first grab decodes the thumbnails then visible, outside
    // the timing.
    f.grid().SetRow(int(f.list().count()) / 2);
    benchmark::DoNotOptimize(f.grid().widget()->grab()); // the visible thumbnails decoded once
    const std::size_t decoded = f.thumbnails().decodes();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.grid().widget()->grab());
    // Any decode during the timed repaints means the cache missed, so the timing would include
    // decoding.
    if (f.thumbnails().decodes() != decoded) state.SkipWithError("a repaint decoded thumbnails again");
    state.SetLabel(std::to_string(decoded) + " thumbnails decoded");
}

} // namespace

BENCHMARK(rescan_clip_list)->Unit(benchmark::kMillisecond);
BENCHMARK(paint_one_screen)->Unit(benchmark::kMillisecond);
