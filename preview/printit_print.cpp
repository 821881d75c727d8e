// The preview window's prints: the shown picture alone, or the clip's storyboard, one page per job
// through the application's printer.

#include <memory>
#include <vector>

#include "platform/vcl/printers.h"
#include "preview/print_layout.h"
#include "preview/printit.h"

namespace {

// A bitmap's DIB blocks: its header and its bottom-up pixels.
class dib_blocks {
public:
    explicit dib_blocks(TBitmap* bitmap) : bitmap(bitmap) {
        DWORD header_size = 0, bits_size = 0;
        GetDIBSizes(bitmap->Handle(), header_size, bits_size);
        header.resize(header_size);
        bits.resize(bits_size);
        refresh();
    }
    void refresh() { GetDIB(bitmap->Handle(), nullptr, header.data(), bits.data()); }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
    int width() const { return info()->bmiHeader.biWidth; }
    int height() const { return info()->bmiHeader.biHeight; }
    // Draws the whole picture into r on the page.
    void draw(HDC page, const print_rect& r) const {
        StretchDIBits(page, r.x, r.y, r.width, r.height, 0, 0, width(), height(), bits.data(), info(),
                      DIB_RGB_COLORS, SRCCOPY);
    }

private:
    TBitmap* bitmap;
    std::vector<BYTE> header, bits;
};

// One print job: a job that does not reach its end is dropped, so the next one can begin.
class print_job {
public:
    explicit print_job(TPrinter* printer) : printer(printer) { printer->BeginDoc(); }
    ~print_job() {
        if (printer->Printing()) printer->Abort();
    }
    print_job(const print_job&) = delete;
    print_job& operator=(const print_job&) = delete;
    void end() { printer->EndDoc(); }
    HDC page() { return printer->Canvas()->Handle(); }
    // The paper's size. Pictures are placed from the printable area's corner, where the page's
    // origin lies, so on a printer with an unprintable border the layout reaches past the printable
    // area's right and bottom edges by the border's width.
    int width() { return GetDeviceCaps(printer->Handle(), PHYSICALWIDTH); }
    int height() { return GetDeviceCaps(printer->Handle(), PHYSICALHEIGHT); }

private:
    TPrinter* printer;
};

constexpr const char* no_printer_text = "Не удалось получить доступ к принтеру по умолчанию";

} // namespace

void TForm3::PrintPropClick(TObject*) {
    PrinterSetupDialog1->Execute();
}

void TForm3::PrintClick(TObject*) {
    if (PrintDialog1->Execute()) PrintFrame();
}

void TForm3::N6Click(TObject*) {
    if (PrintDialog1->Execute()) PrintStoryboard();
}

bool TForm3::PrintFrame() {
    TPrinter* printer = Printer();
    if (printer == nullptr || !printer->Available()) {
        tell(no_printer_text, MB_ICONERROR);
        return false;
    }
    if (frame.empty() || frame.get()->Empty()) {
        tell("Нет кадра для печати.", MB_ICONWARNING);
        return false;
    }
    dib_blocks picture(frame.get());
    print_job job(printer);
    picture.draw(job.page(), frame_print_rect(job.width(), job.height(), picture.width(), picture.height()));
    job.end();
    return true;
}

bool TForm3::PrintStoryboard() {
    TPrinter* printer = Printer();
    if (printer == nullptr || !printer->Available()) {
        tell(no_printer_text, MB_ICONERROR);
        return false;
    }
    if (reader.file == nullptr) {
        tell("Клип не открыт: раскадровку напечатать нельзя.", MB_ICONWARNING);
        return false;
    }
    ptr_t<TBitmap> board;
    board.reset(new TBitmap);
    TBitmap* b = board.get();
    b->SetPixelFormat(pf24bit);
    b->SetSize(int(reader.info.dwWidth), int(reader.info.dwHeight));
    dib_blocks blocks(b);
    const int count = reader.frame_count();
    print_job job(printer);
    const storyboard_grid grid =
        storyboard_grid_for(job.width(), job.height(), blocks.width(), blocks.height());
    const std::size_t bytes = std::size_t(b->BytesPerScanLine()) * std::size_t(b->Height());
    for (int k = 0; k < storyboard_pictures; ++k) {
        // A frame that cannot be read prints what the bitmap last held.
        reader.read_frame(storyboard_frame(k, count), b->ScanLine(b->Height() - 1), bytes);
        blocks.refresh();
        blocks.draw(job.page(), grid.picture(k));
    }
    job.end();
    board.release();
    return true;
}
