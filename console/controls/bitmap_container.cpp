/*
 * Keeps an owned vector of bitmap items, each tagged with a name index, and finds them by position
 * or name index. It writes and reads the whole list in one binary format. Form streaming goes
 * through DefineProperties: WriteData picks the form data or the named file, and Loaded reads the
 * file once loading ends. LoadFromStream builds the new list apart and swaps it in only after
 * every item has been read.
 */
#include "console/controls/bitmap_container.h"

#include <algorithm>
#include <limits>

namespace {

// 54 bytes, the least any item's image takes; this is used both to skip empty images and to bound
// the item count.
constexpr std::int64_t bmp_header_bytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);

// Reads one item's BMP image into bitmap; a 0 x 0 image leaves it empty.
void read_image(TStream& stream, TBitmap& bitmap) {
    const std::int64_t start = stream.Position();
    BITMAPFILEHEADER f{};
    BITMAPINFOHEADER h{};
    stream.ReadBuffer(&f, sizeof f);
    stream.ReadBuffer(&h, sizeof h);
    // 0x4D42 is "BM" read little-endian. A 0 x 0 image is stepped over by its own bfSize, never
    // less than 54, so the stream lands on the next item.
    if (f.bfType == 0x4D42 && h.biWidth == 0 && h.biHeight == 0) {
        stream.SetPosition(start + std::max<std::int64_t>(f.bfSize, bmp_header_bytes));
        return;
    }
    // Rewinds over the 54 bytes just read, so that LoadFromStream sees the complete file image.
    stream.SetPosition(start);
    bitmap.LoadFromStream(stream);
}

} // namespace

TBitmapContainer::TBitmapContainer(TComponent* AOwner) : TComponent(AOwner) {}

TBitmapContainer::~TBitmapContainer() {
    while (!items_.empty())
        items_.pop_back();
}

void TBitmapContainer::setFileName(const std::string& name) {
    file_name_ = name;
}

TCBitmap* TBitmapContainer::New() {
    items_.push_back(TCBitmap{std::make_unique<TBitmap>(), 0});
    return &items_.back();
}

TCBitmap* TBitmapContainer::Last() {
    return items_.empty() ? nullptr : &items_.back();
}

TCBitmap* TBitmapContainer::Item(int position) {
    if (position < 0 || position >= Count()) return nullptr;
    return &items_[std::size_t(position)];
}

TBitmap* TBitmapContainer::Bitmap(int position) {
    TCBitmap* item = Item(position);
    return item ? item->bitmap.get() : nullptr;
}

TBitmap* TBitmapContainer::BitmapByNameIndex(std::int32_t name_index) {
    for (TCBitmap& item : items_)
        if (item.name_index == name_index) return item.bitmap.get();
    return nullptr;
}

std::int32_t TBitmapContainer::Add(TBitmap* bitmap) {
    for (const TCBitmap& item : items_)
        if (item.bitmap.get() == bitmap) return item.name_index;
    // For example, name indexes 0, 3 and 1 give the new item 4, and gaps are not reused.
    std::int32_t highest = -1;
    for (const TCBitmap& item : items_)
        highest = std::max(highest, item.name_index);
    TCBitmap* item = New();
    item->bitmap->Assign(bitmap);
    item->name_index = highest + 1;
    return item->name_index;
}

void TBitmapContainer::SaveToStream(TStream& stream) {
    const std::int32_t count = std::int32_t(items_.size());
    stream.WriteBuffer(&count, sizeof count);
    for (TCBitmap& item : items_) {
        stream.WriteBuffer(&item.name_index, sizeof item.name_index);
        item.bitmap->SaveToStream(stream);
    }
}

void TBitmapContainer::LoadFromStream(TStream& stream) {
    std::int32_t count = 0;
    if (stream.Read(&count, sizeof count) != int(sizeof count)) count = 0;
    std::vector<TCBitmap> loaded;
    if (count > 0) {
        // Every item takes at least its name index and a bitmap header.
        const std::int64_t left = stream.Size() - stream.Position();
        // Example: 200 bytes left allow at most 200 / 58 = 3 items, so a count of 4 throws before
        // reserve could allocate for an oversized count.
        if (count > left / (std::int64_t(sizeof(std::int32_t)) + bmp_header_bytes))
            throw EReadError("Bitmap list is damaged");
        loaded.reserve(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i) {
            TCBitmap item{std::make_unique<TBitmap>(), 0};
            stream.ReadBuffer(&item.name_index, sizeof item.name_index);
            read_image(stream, *item.bitmap);
            loaded.push_back(std::move(item));
        }
    }
    // The list is replaced only here, after every item has been read. The old items then sit in
    // loaded and are freed below.
    items_.swap(loaded);
    while (!loaded.empty())
        loaded.pop_back();
}

void TBitmapContainer::SaveToFile(const std::string& name) {
    TFileStream file(name, fmCreate);
    SaveToStream(file);
}

void TBitmapContainer::LoadFromFile(const std::string& name) {
    TFileStream file(name, fmOpenRead);
    LoadFromStream(file);
}

void TBitmapContainer::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "BList", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, true);
    filer.DefineProperty(
        "SaveToDFM", [this](bool v) { save_to_dfm_ = v; }, [this] { return save_to_dfm_; }, true);
}

void TBitmapContainer::WriteData(TStream& stream) {
    // Outside form writing, the filer's call writes nothing.
    if (!(ComponentState() & csWriting)) return;
    if (save_to_dfm_)
        SaveToStream(stream);
    else if (!file_name_.empty())
        SaveToFile(file_name_);
}

void TBitmapContainer::Loaded() {
    TComponent::Loaded();
    // Reading here, after all properties are set, makes the result independent of the order in
    // which FileName and SaveToDFM were read.
    if (!save_to_dfm_ && !file_name_.empty()) LoadFromFile(file_name_);
}
