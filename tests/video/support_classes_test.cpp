/*
 * Unit tests for the library's small support types: the growable TArray, the UTF-16 UString with
 * its narrow code page copy, and the ptr_t/refobject_t holder. Each test checks a rule the types
 * keep, such as growth steps, what empty input leaves behind and when a warning appears. Warnings
 * arrive as message box requests, which box_recorder collects instead of showing, so tests can
 * count them and compare their caption and text.
 */
#include "platform/win32/messagebox.h"
#include "video/refobject.h"
#include "video/tarray.h"
#include "video/ustring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kolbrin;

// Records every message box the library shows.
struct box_recorder {
    // Declared before sink, so it is built first and destroyed last; the sink is gone before the
    // vector it pushes into.
    std::vector<tvx::win32::message_box_request> boxes;
    // Each request is kept and answered with IDOK, as if the user pressed OK.
    tvx::win32::scoped_message_box_sink sink{[this](const tvx::win32::message_box_request& r) {
        boxes.push_back(r);
        return IDOK;
    }};
};

// Storage grows by ten slots: room is 0 when empty, 10 after ten adds and 20 after the eleventh.
// add returns the new index, and the addresses taken before growth must still hold their old
// values.
TEST(LibraryArray, GrowsByTenSlotsAndKeepsElementsInPlace) {
    TArray<int> array;
    EXPECT_EQ(array.room(), 0);
    std::vector<int*> before;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(array.add(i * 7), i);
        before.push_back(array.at(i));
    }
    EXPECT_EQ(array.room(), 10);
    EXPECT_EQ(array.add(70), 10);
    EXPECT_EQ(array.room(), 20);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(array.at(i), before[i]);
        EXPECT_EQ(*before[i], i * 7);
    }
}

// Each bad read gives nullptr and one box: index 0 while empty, then -1 and 2 (one past the end)
// with two elements, so three boxes, and count stays 2.
TEST(LibraryArray, OutOfRangeWarnsAndGivesNull) {
    box_recorder recorder;
    TArray<UString> array;
    EXPECT_EQ(array.at(0), nullptr); // empty
    array.add();
    array.add();
    for (int index : {-1, 2}) {
        EXPECT_EQ(array.at(index), nullptr) << index;
    }
    ASSERT_EQ(recorder.boxes.size(), 3u);
    for (const auto& box : recorder.boxes) {
        EXPECT_EQ(box.caption, "Array Error");
        EXPECT_EQ(box.text, "AHTUNG! WARNING! OUT OF ARRAY\nProgram want get value exceed array limits");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, MB_OK);
    }
    EXPECT_EQ(array.count, 2);

    // quiet drops the box, but at() still answers nullptr.
    array.quiet = true;
    EXPECT_EQ(array.at(5), nullptr);
    EXPECT_EQ(recorder.boxes.size(), 3u);
}

// clear on a never-filled array is harmless; after add it frees the items and room drops to 0,
// while the caller's ready flag stays.
TEST(LibraryArray, ClearKeepsTheReadyMark) {
    TArray<int> array;
    array.clear();
    EXPECT_EQ(array.count, 0);
    array.ready = true;
    array.add(1);
    array.clear();
    EXPECT_TRUE(array.ready);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.room(), 0);
}

// Zero-length text, wide or narrow, and a null narrow pointer all leave no buffer, and then
// c_str() also gives nullptr.
TEST(LibraryString, EmptyTextsHoldNoBufferAndGiveNoNarrowCopy) {
    UString s;
    s.assign_wide(u"");
    EXPECT_EQ(s.wide(), nullptr);
    EXPECT_EQ(s.c_str(), nullptr);
    s.assign_narrow(nullptr);
    EXPECT_EQ(s.wide(), nullptr);
    s.assign_wide(u"abc");
    s.assign_narrow("");
    EXPECT_EQ(s.wide(), nullptr);
}

// equals tells a zero-length buffer kept by set_length(0) from no buffer at all, though both are
// empty; a shorter or longer text is never equal.
TEST(LibraryString, EqualityTellsABufferFromNone) {
    UString none1, none2, kept(u"x");
    EXPECT_TRUE(none1.equals(none2));
    kept.set_length(0);
    EXPECT_EQ(kept.size(), 0);
    EXPECT_NE(kept.wide(), nullptr);
    EXPECT_FALSE(none1.equals(kept));
    EXPECT_FALSE(kept.equals(none1));
    EXPECT_TRUE(kept.equals(kept));
    EXPECT_TRUE(UString(u"Capture").equals(UString(u"Capture")));
    EXPECT_FALSE(UString(u"Capture").equals(UString(u"Captur")));
    EXPECT_FALSE(UString(u"Capture").equals(u"Capture1"));
}

// Growth reserves 16 spare characters: "abc" gives room 3 + 16 = 19, and "defg" brings size to 7,
// which fits, so the buffer pointer stays.
TEST(LibraryString, AppendGrowsWithSixteenSpareCharacters) {
    UString s;
    s.append(u"abc");
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(s.room(), 3 + 16);
    const char16_t* buffer = s.wide();
    s.append(u"defg");
    EXPECT_EQ(s.wide(), buffer);
    EXPECT_EQ(std::u16string(s.wide()), u"abcdefg");
    s.append(u"0123456789ABCDEF"); // 23 characters no longer fit 19
    EXPECT_EQ(std::u16string(s.wide()), u"abcdefg0123456789ABCDEF");
    EXPECT_EQ(s.room(), 23 + 16);
    s.append(nullptr);
    EXPECT_EQ(s.size(), 23);
}

// Cutting keeps the buffer; growing to 100 takes a new one with room 100 + 16 = 116,
// zero-terminated at index 100.
TEST(LibraryString, SetLengthCutsOrStartsAFreshBuffer) {
    UString s(u"abcdef");
    s.set_length(3);
    EXPECT_EQ(std::u16string(s.wide()), u"abc");
    const char* narrow = s.c_str();
    ASSERT_NE(narrow, nullptr);
    s.set_length(100); // grows: the text is lost, the narrow copy too
    EXPECT_EQ(s.size(), 100);
    EXPECT_EQ(s.room(), 116);
    EXPECT_EQ(s.wide()[100], 0);
}

TEST(LibraryString, CodePage1251SurvivesBothWays) {
    // "Камера 1" in code page 1251.
    const char narrow[] = "\xCA\xE0\xEC\xE5\xF0\xE0 1";
    UString s(narrow);
    EXPECT_EQ(std::u16string(s.wide()), u"Камера 1");
    EXPECT_STREQ(s.c_str(), narrow);
    // A character the code page cannot hold becomes '?' in the narrow copy.
    UString unmappable(u"a\u4E2Db");
    EXPECT_STREQ(unmappable.c_str(), "a?b");
}

// concat_number and concat_narrow return new strings and leave base unchanged; concat_number takes
// int and long alike.
TEST(LibraryString, ConcatenationBuildsLogTexts) {
    UString base(u"size ");
    UString line = base.concat_number(640).concat_narrow(" x ").concat_number(-480L);
    EXPECT_STREQ(line.c_str(), "size 640 x -480");
    EXPECT_STREQ(base.c_str(), "size ");
    UString n;
    n.assign_number(0);
    EXPECT_STREQ(n.c_str(), "0");
    UString copy(line);
    EXPECT_TRUE(copy.equals(line));
    copy.assign(copy);
    EXPECT_STREQ(copy.c_str(), "size 640 x -480");
}

// Counts live instances, so tests see when a holder deletes its object.
struct counted {
    static int alive;
    counted() { ++alive; }
    ~counted() { --alive; }
};
int counted::alive = 0;

// reset deletes the object it replaces, keeping one alive with count 1; release may be called
// twice, get on an empty holder throws a const char* message, and no box is shown.
TEST(LibraryHolder, ResetReplacesAndReleaseEmpties) {
    box_recorder recorder;
    {
        ptr_t<counted> holder;
        EXPECT_TRUE(holder.empty());
        holder.reset(new counted());
        refobject_t<counted>* first = holder.cell;
        EXPECT_EQ(counted::alive, 1);
        EXPECT_EQ(holder.cell->count, 1);
        holder.reset(new counted());
        EXPECT_EQ(counted::alive, 1);
        EXPECT_EQ(holder.cell->count, 1);
        (void)first;
        holder.release();
        holder.release();
        EXPECT_EQ(counted::alive, 0);
        try {
            holder.get();
            ADD_FAILURE() << "no throw";
        } catch (const char* text) {
            EXPECT_STREQ(text, "error: pointer to null refobject");
        }
        holder.reset(new counted());
    }
    EXPECT_EQ(counted::alive, 0);
    EXPECT_TRUE(recorder.boxes.empty());
}

// Pushing into a cell whose count shows another holder raises one warning and leaves count at 0
// without deleting the old object.
TEST(LibraryHolder, PushIntoASharedCellWarns) {
    box_recorder recorder;
    refobject_t<counted> cell;
    counted* first = new counted();
    cell.push(first);
    cell.count = 2; // a second holder still refers to the cell
    cell.push(new counted());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "refobject_t");
    EXPECT_EQ(recorder.boxes[0].text,
              "warning! push new object to object container but old object have references");
    EXPECT_EQ(cell.count, 0);
    // Count set back to 1, so release deletes the second object.
    cell.count = 1;
    cell.release();
    EXPECT_EQ(counted::alive, 1); // the first object is left to the holder that shared it
    delete first;
}

} // namespace
