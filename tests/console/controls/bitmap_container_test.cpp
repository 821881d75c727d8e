// The bitmap container: lookups, Add's name indexes, the bitmap-list format and form streaming.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "console/controls/bitmap_container.h"
#include "tests/fifo_trap.h"

namespace {

// A 24-bit bitmap of the given size, filled with one colour.
void make(TBitmap& b, int w, int h, TColor c) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas()->Brush()->SetColor(c);
    b.Canvas()->FillRect(Rect(0, 0, w, h));
}

// New() appends an item and the name index is set directly, skipping Add's numbering, so tests can
// build gaps, duplicates and negative indexes.
void add_item(TBitmapContainer& c, std::int32_t index, TColor colour, int w = 2, int h = 2) {
    TCBitmap* item = c.New();
    item->name_index = index;
    make(*item->bitmap, w, h, colour);
}

std::vector<std::int32_t> indexes(TBitmapContainer& c) {
    std::vector<std::int32_t> v;
    for (const TCBitmap& item : c.getList())
        v.push_back(item.name_index);
    return v;
}

// Copies the whole stream contents, whatever its current position.
std::vector<char> bytes_of(TMemoryStream& s) {
    const auto* p = static_cast<const char*>(s.Memory());
    return std::vector<char>(p, p + s.Size());
}

TEST(BitmapContainer, AddNamesEachCopyOneAboveTheHighestIndex) {
    TBitmapContainer c(nullptr);
    TBitmap b;
    make(b, 3, 3, clRed);
    EXPECT_EQ(c.Add(&b), 0);
    // Add stores a copy: the stored bitmap is another object with the same pixels.
    EXPECT_NE(c.Bitmap(0), &b);
    EXPECT_EQ(c.Bitmap(0)->Canvas()->Pixel(1, 1), clRed);
    c.getList().clear();
    add_item(c, 0, clRed);
    add_item(c, 5, clGreen);
    add_item(c, 2, clBlue);
    // The indexes are 0, 5 and 2, so Add picks the highest plus one, 6, not the count, 3.
    EXPECT_EQ(c.Add(&b), 6);
    EXPECT_EQ(c.Count(), 4);
}

TEST(BitmapContainer, AddOfAnItemsOwnBitmapReturnsItsNameIndexAndAppendsNothing) {
    TBitmapContainer c(nullptr);
    add_item(c, 0, clRed);
    add_item(c, 5, clGreen);
    add_item(c, 2, clBlue);
    // Position 2 holds name index 2, so this call alone cannot tell an index from a position; the
    // next one can.
    EXPECT_EQ(c.Add(c.Bitmap(2)), 2);
    // At position 1 the name index is 5: the caller can look the bitmap up by what Add returns.
    EXPECT_EQ(c.Add(c.Bitmap(1)), 5);
    EXPECT_EQ(c.BitmapByNameIndex(c.Add(c.Bitmap(1))), c.Bitmap(1));
    EXPECT_EQ(c.Count(), 3);
}

TEST(BitmapContainer, LookupsByPositionAndNameIndex) {
    TBitmapContainer c(nullptr);
    EXPECT_EQ(c.Last(), nullptr);
    add_item(c, 7, clRed);
    add_item(c, 7, clGreen);
    add_item(c, -1, clBlue);
    // With two items named 7, the lookup returns the first.
    EXPECT_EQ(c.BitmapByNameIndex(7), c.Bitmap(0));
    EXPECT_EQ(c.BitmapByNameIndex(-1), c.Bitmap(2));
    EXPECT_EQ(c.BitmapByNameIndex(3), nullptr);
    EXPECT_EQ(c.Last(), c.Item(2));
    // Negative and past-the-end positions give null rather than raising.
    for (int position : {-1, -2, 3, 100}) {
        EXPECT_EQ(c.Item(position), nullptr) << position;
        EXPECT_EQ(c.Bitmap(position), nullptr) << position;
    }
}

TEST(BitmapContainer, StreamFormatOfOneItemIsCountIndexAndABmpFileImage) {
    TBitmapContainer c(nullptr);
    add_item(c, 9, 0x00332211, 1, 1);
    TMemoryStream s;
    c.SaveToStream(s);
    // The layout is an int32 count, then for each item an int32 name index and a complete BMP
    // file. The TColor 0x00332211 has R 0x11, G 0x22 and B 0x33, so the pixel is written B, G, R
    // as 0x33, 0x22, 0x11, padded to 4 bytes; the file size is 14 + 40 + 4 = 58.
    const std::vector<unsigned char> expected = {
        1,    0,    0,    0,                                       // count
        9,    0,    0,    0,                                       // name index
        'B',  'M',  58,   0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header: size 58, bits at 54
        40,   0,    0,    0, 1, 0, 0, 0, 1, 0, 0,  0, 1, 0, 24, 0, // 40-byte header, 1 x 1, 24 bits
        0,    0,    0,    0, 4, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, // BI_RGB, 4 bytes of pixels
        0,    0,    0,    0, 0, 0, 0, 0,                           //
        0x33, 0x22, 0x11, 0};                                      // B, G, R and the row padding
    const std::vector<char> got = bytes_of(s);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size()), 0);
}

TEST(BitmapContainer, ListReadsBackWithItsIndexesOrderAndPictures) {
    TBitmapContainer c(nullptr);
    add_item(c, 4, clRed, 3, 2);
    add_item(c, 1, clLime, 5, 1);
    c.New()->name_index = 8; // an empty bitmap
    add_item(c, 2, clBlue, 1, 4);
    TMemoryStream s;
    c.SaveToStream(s);
    s.SetPosition(0);
    TBitmapContainer back(nullptr);
    // The item named 99 must vanish, because loading replaces the contents and does not append.
    add_item(back, 99, clWhite);
    back.LoadFromStream(s);
    EXPECT_EQ(indexes(back), (std::vector<std::int32_t>{4, 1, 8, 2}));
    // The load consumes the stream exactly to its end.
    EXPECT_EQ(s.Position(), s.Size());
    for (int i = 0; i < 4; ++i) {
        TBitmap* a = c.Bitmap(i);
        TBitmap* b = back.Bitmap(i);
        ASSERT_EQ(a->Width(), b->Width()) << i;
        ASSERT_EQ(a->Height(), b->Height()) << i;
        for (int y = 0; y < a->Height(); ++y)
            for (int x = 0; x < a->Width(); ++x)
                EXPECT_EQ(a->Canvas()->Pixel(x, y), b->Canvas()->Pixel(x, y));
    }
}

TEST(BitmapContainer, EmptyZeroAndNegativeCountsLoadAsAnEmptyList) {
    // A zero or negative count, or an empty stream, leaves the container empty.
    for (std::int32_t count : {0, -1, -100}) {
        TBitmapContainer c(nullptr);
        add_item(c, 1, clRed);
        TMemoryStream s;
        s.WriteBuffer(&count, sizeof count);
        s.SetPosition(0);
        c.LoadFromStream(s);
        EXPECT_EQ(c.Count(), 0) << count;
    }
    TBitmapContainer c(nullptr);
    add_item(c, 1, clRed);
    TMemoryStream empty;
    c.LoadFromStream(empty);
    EXPECT_EQ(c.Count(), 0);
}

TEST(BitmapContainer, DamagedListRaisesAndKeepsTheCurrentItems) {
    TBitmapContainer source(nullptr);
    add_item(source, 1, clRed);
    add_item(source, 2, clRed);
    TMemoryStream good;
    source.SaveToStream(good);
    const std::vector<char> bytes = bytes_of(good);

    struct damage {
        const char* name;
        std::vector<char> data;
    };
    // truncated drops the last 10 bytes. Byte 8 is the 'B' of the first BMP header, after the
    // 4-byte count and the 4-byte index. Byte 3 is the count's high byte, which turns 2 into
    // 0x7F000002 items.
    std::vector<char> truncated(bytes.begin(), bytes.end() - 10);
    std::vector<char> bad_magic = bytes;
    bad_magic[8] = 'X';
    std::vector<char> huge_count = bytes;
    huge_count[3] = 0x7F;
    for (const damage& d :
         {damage{"truncated", truncated}, damage{"bad magic", bad_magic}, damage{"huge count", huge_count}}) {
        TBitmapContainer c(nullptr);
        add_item(c, 42, clBlue);
        TMemoryStream s;
        s.WriteBuffer(d.data.data(), int(d.data.size()));
        s.SetPosition(0);
        EXPECT_ANY_THROW(c.LoadFromStream(s)) << d.name;
        // After each failure the container still holds its earlier item, 42, and no part of the
        // damaged list.
        EXPECT_EQ(indexes(c), std::vector<std::int32_t>{42}) << d.name;
    }
}

class FormStreaming : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named per process, so concurrent runs do not share it; TearDown removes
        // it.
        dir = std::filesystem::temp_directory_path() / ("bitmap_container_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "list.bin").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes the container's defined properties as a form does.
    void write(TBitmapContainer& c, TMemoryStream& form) {
        // Writing is switched on only around DefineProperties, as during a form write, and
        // switched off again afterwards.
        c.SetWriting(true);
        TPropertyWriter w(form);
        c.DefineProperties(w);
        c.SetWriting(false);
    }
    // Loads a container as a form does: published values, defined properties, then Loaded.
    void load(TBitmapContainer& c, TMemoryStream& form, bool save_to_dfm, const std::string& name) {
        // The order follows form loading: published values between BeginLoading and EndLoading,
        // then the defined properties. Loaded runs at EndLoading.
        c.BeginLoading();
        if (!save_to_dfm) c.SetSaveBMPtoDFM(false);
        c.setFileName(name);
        form.SetPosition(0);
        TPropertyReader r(form);
        c.DefineProperties(r);
        c.EndLoading();
    }
    std::filesystem::path dir;
    std::string file;
};

TEST_F(FormStreaming, ListInTheFormDataComesBackFromIt) {
    TBitmapContainer c(nullptr);
    add_item(c, 3, clRed);
    add_item(c, 4, clRed);
    TMemoryStream form;
    write(c, form);
    TBitmapContainer back(nullptr);
    // A stale file name does not matter while the list lives in the form.
    load(back, form, true, (dir / "missing.bin").string());
    EXPECT_EQ(indexes(back), (std::vector<std::int32_t>{3, 4}));
    EXPECT_TRUE(back.SaveBMPtoDFM());
}

TEST_F(FormStreaming, ListInAFileIsWrittenThereAndReadFromItOnLoad) {
    TBitmapContainer c(nullptr);
    c.SetSaveBMPtoDFM(false);
    c.setFileName(file);
    add_item(c, 6, clRed);
    TMemoryStream form;
    write(c, form);
    // With SaveBMPtoDFM off, writing the form saves the list to the named file.
    ASSERT_TRUE(std::filesystem::exists(file));
    TBitmapContainer back(nullptr);
    load(back, form, false, file);
    EXPECT_EQ(indexes(back), std::vector<std::int32_t>{6});
    EXPECT_FALSE(back.SaveBMPtoDFM());
}

TEST_F(FormStreaming, MissingListFileRaisesWhileTheFormLoads) {
    TBitmapContainer c(nullptr);
    c.SetSaveBMPtoDFM(false);
    TMemoryStream form;
    write(c, form);
    TBitmapContainer back(nullptr);
    // The missing file is reported as EFOpenError while the form loads, not later.
    EXPECT_THROW(load(back, form, false, (dir / "missing.bin").string()), EFOpenError);
    // Without a file name there is nothing to read.
    TBitmapContainer unnamed(nullptr);
    // An empty name makes no read attempt and leaves the container empty.
    EXPECT_NO_THROW(load(unnamed, form, false, ""));
    EXPECT_EQ(unnamed.Count(), 0);
}

TEST_F(FormStreaming, ListFileThatIsAFifoRaisesWithoutWaitingOnIt) {
    TBitmapContainer c(nullptr);
    c.SetSaveBMPtoDFM(false);
    TMemoryStream form;
    write(c, form);
    tvx::test::fifo_trap fifo((dir / "list.fifo").string());
    TBitmapContainer back(nullptr);
    // A FIFO would block an open for reading until a writer appears; the load must fail at once
    // and never wait on it.
    EXPECT_THROW(load(back, form, false, fifo.path()), EFOpenError);
    EXPECT_FALSE(fifo.waited());
}

TEST_F(FormStreaming, FileOutsideLoadingIsOnlyNamed) {
    TBitmapContainer c(nullptr);
    add_item(c, 1, clRed);
    c.SaveToFile(file);
    TBitmapContainer other(nullptr);
    other.setFileName(file);
    // Naming a file outside form loading reads nothing; only LoadFromFile reads it.
    EXPECT_EQ(other.Count(), 0);
    other.LoadFromFile(file);
    EXPECT_EQ(indexes(other), std::vector<std::int32_t>{1});
}

} // namespace
