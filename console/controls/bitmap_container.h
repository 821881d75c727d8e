#pragma once
// TBitmapContainer: a non-visual component holding an ordered list of bitmaps, each tagged with a
// name index by which other components (the image button) find it. The list is kept with the owning
// form's data ("BList") or, when SaveBMPtoDFM is false, in the file FileName; both hold one format:
//
//   int32 count N (little-endian), then N items: int32 name index, the bitmap as a complete BMP file
//   image (its length follows from its own file header).
//
// An empty stream, a count of 0 or a negative count read as an empty list. An item whose bitmap is
// empty is written as a BMP image of 0 x 0 pixels (54 bytes) and reads back empty.

#include "platform/vcl/classes.h"
#include "platform/vcl/component.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/graphics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TCBitmap {
    std::unique_ptr<TBitmap> bitmap;
    std::int32_t name_index = 0;
};

class TBitmapContainer : public TComponent {
public:
    explicit TBitmapContainer(TComponent* AOwner);
    ~TBitmapContainer() override;

    bool SaveBMPtoDFM() const { return save_to_dfm_; }
    void SetSaveBMPtoDFM(bool v) { save_to_dfm_ = v; }
    const std::string& FileName() const { return file_name_; }
    // Stores the name; the list itself is read from the file when loading ends (Loaded).
    void setFileName(const std::string& name);
    // The item list (BMPList).
    std::vector<TCBitmap>& getList() { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

    // Appends an item with a new, empty bitmap; the caller sets its name index.
    TCBitmap* New();
    // The last item, or null for an empty list.
    TCBitmap* Last();
    // The item or bitmap at a 0-based position; null for a position outside the list.
    TCBitmap* Item(int position);
    TBitmap* Bitmap(int position);
    // The bitmap of the first item, in list order, with the name index; null when none has it.
    TBitmap* BitmapByNameIndex(std::int32_t name_index);
    // Appends a copy of bitmap under a name index one above the highest in the list (0 for an empty
    // list) and returns that name index. A bitmap that already is an item's own object is not copied:
    // that item's name index is returned.
    std::int32_t Add(TBitmap* bitmap);

    void SaveToStream(TStream& stream);
    // Replaces the list with the stream's; a damaged stream raises the bitmap's or the stream's error
    // and leaves the list as it was.
    void LoadFromStream(TStream& stream);
    void SaveToFile(const std::string& name);
    void LoadFromFile(const std::string& name);

    // Form streaming: "BList" (the list, or nothing when it lives in the file) and "SaveToDFM".
    void DefineProperties(TFiler& filer);
    void ReadData(TStream& stream) { LoadFromStream(stream); }
    // While the form is written: the list into the form data, or into FileName.
    void WriteData(TStream& stream);

protected:
    void Loaded() override;

private:
    std::vector<TCBitmap> items_;
    bool save_to_dfm_ = true;
    std::string file_name_;
};
