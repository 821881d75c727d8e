/*
 * Tests the holders ptr_t and dllptr_t and their cells refobject_t and dllobject_t: when objects
 * are destroyed or released, what an empty holder throws, the message box that a push into a
 * shared cell raises, and how an object outlives a release that comes while another thread uses
 * it. The fixture zeroes the counters before each test and requires afterwards that no counted
 * object is left alive.
 */
#include "engine/core/holders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

struct counted {
    // alive rises with each construction and falls with each destruction; destroyed only rises, so
    // tests count destructions exactly.
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> destroyed{0};
    // What `mark` holds while the object lives, and once its destructor ran.
    static constexpr int living = 0x11FE, dead = 0xDEAD;
    int value;
    std::atomic<int> mark{living};
    explicit counted(int v) : value(v) { ++alive; }
    virtual ~counted() {
        // A reader reaching the object after its destructor would find dead here instead of
        // living.
        mark = dead;
        --alive;
        ++destroyed;
    }
};

// A library object: the holder must hand it back through release(), never delete it.
struct library_object {
    static inline std::atomic<int> releases{0};
    // Deletes itself, so a second call on one object would free it twice; the counts below show
    // one call per object.
    void release() {
        ++releases;
        delete this;
    }
    bool isactive() const { return true; }
};

class Holders : public ::testing::Test {
protected:
    void SetUp() override {
        counted::alive = 0;
        counted::destroyed = 0;
        library_object::releases = 0;
    }
    void TearDown() override { EXPECT_EQ(counted::alive, 0) << "every object destroyed"; }
};

// The exact exception an empty holder throws, or null.
template <class Holder> const char* thrown_by(Holder& holder) {
    // get() on an empty holder throws a C string, caught here and returned.
    try {
        (void)holder.get()->value;
    } catch (const char* text) {
        return text;
    }
    return nullptr;
}

TEST_F(Holders, ASecondResetDestroysTheFirstObject) {
    ptr_t<counted> holder;
    holder.reset(new counted(1));
    EXPECT_EQ(holder.get()->value, 1);
    EXPECT_EQ(counted::destroyed, 0);
    // The second reset destroys the first object at once; the release then destroys the second.
    holder.reset(new counted(2));
    EXPECT_EQ(counted::destroyed, 1);
    EXPECT_EQ(holder.get()->value, 2);
    holder.release();
    EXPECT_EQ(counted::destroyed, 2);
}

TEST_F(Holders, AnEmptyOrReleasedHolderThrowsTheNullReferenceText) {
    ptr_t<counted> holder;
    EXPECT_TRUE(holder.empty());
    EXPECT_STREQ(thrown_by(holder), "error: pointer to null refobject");
    holder.reset(new counted(1));
    EXPECT_FALSE(holder.empty());
    EXPECT_EQ(thrown_by(holder), nullptr);
    holder.release();
    // A second release finds nothing and destroys nothing more.
    holder.release();
    EXPECT_EQ(counted::destroyed, 1);
    EXPECT_TRUE(holder.empty());
    EXPECT_STREQ(thrown_by(holder), "error: pointer to null refobject");

    // reset(nullptr) still makes a cell, but one without an object.
    holder.reset(nullptr);
    EXPECT_TRUE(holder.empty()) << "a cell without an object counts as empty";
    EXPECT_STREQ(thrown_by(holder), "error: pointer to null refobject");
}

TEST_F(Holders, TheLastReleaseOfALibraryObjectCallsItsReleaseOnce) {
    {
        dllptr_t<library_object> holder;
        holder.reset(new library_object);
        EXPECT_TRUE(holder.get()->isactive());
        holder.release();
        EXPECT_EQ(library_object::releases, 1);
        holder.release();
        // This object stays until the holder's destructor releases it, the second release counted
        // below.
        holder.reset(new library_object);
    }
    EXPECT_EQ(library_object::releases, 2) << "the destructor releases too";

    dllobject_t<library_object> cell;
    // A count of one with no object: the release drops the count and has nothing to call.
    cell.count = 1;
    cell.release();
    EXPECT_EQ(library_object::releases, 2) << "a cell without object calls nothing";
}

TEST_F(Holders, PushingIntoASharedCellWarnsThroughAMessageBoxAndGoesOn) {
    std::vector<tvx::win32::message_box_request> boxes;
    // For its lifetime the sink takes each message box request instead of a window, answering
    // IDOK.
    tvx::win32::scoped_message_box_sink sink([&](const tvx::win32::message_box_request& request) {
        boxes.push_back(request);
        return IDOK;
    });

    ptr_t<counted> holder;
    holder.reset(new counted(1));
    holder.reset(new counted(2));
    EXPECT_TRUE(boxes.empty()) << "reset always makes a fresh cell";

    counted* shared = new counted(3);
    refobject_t<counted> cell;
    cell.object = shared;
    // Two holders share this cell, so the push warns, sets the count to zero and puts the new
    // object in without destroying the old one.
    cell.count = 2; // two holders on one cell
    cell.push(new counted(4));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "warning! push new object to object container but old object have references");
    EXPECT_EQ(boxes[0].caption, "refobject_t");
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(cell.count, 0);
    EXPECT_EQ(cell.object->value, 4);
    EXPECT_EQ(counted::destroyed, 1) << "the shared object is not the cell's to destroy any more";
    // The test frees the displaced object itself and gives the cell a count of one, so that the
    // cell's end lets go of the pushed object and the teardown finds nothing alive.
    delete shared;
    cell.count = 1;
}

TEST_F(Holders, AnObjectInUseOnAnotherThreadOutlivesTheHoldersRelease) {
    struct slow : counted {
        using counted::counted;
        std::promise<void> inside;
        std::shared_future<void> finish;
        // Signals that it has entered, then blocks until the test sets finish, so the release
        // below surely falls mid-call.
        int work() {
            inside.set_value();
            finish.wait();
            return value;
        }
    };
    std::promise<void> finish;
    auto* object = new slow(5);
    object->finish = finish.get_future().share();
    auto inside = object->inside.get_future();

    ptr_t<slow> holder;
    holder.reset(object);
    // What get() returns keeps the object alive until work() returns, whatever the holder does
    // meanwhile.
    std::future<int> result = std::async(std::launch::async, [&] { return holder.get()->work(); });
    inside.wait();
    holder.release(); // the user-interface thread drops the capture object mid-call
    EXPECT_EQ(counted::destroyed, 0) << "still inside a call";
    EXPECT_TRUE(holder.empty());
    finish.set_value();
    EXPECT_EQ(result.get(), 5);
    EXPECT_EQ(counted::destroyed, 1) << "gone once the call returned";
}

TEST_F(Holders, ResetsAndCallsFromTwoThreadsNeverTouchAFreedObject) {
    ptr_t<counted> holder;
    std::atomic<bool> done{false};
    std::atomic<long> calls{0}, broken{0};
    std::thread user([&] {
        while (!done) {
            try {
                auto object = holder.get();
                // The reference keeps the object alive across a reset on the other thread.
                const int first = object->mark;
                std::this_thread::yield();
                // Each reset stores a value that is not a multiple of 3, since i % 3 == 0 always
                // releases instead; so a multiple of 3 means a value that was never stored.
                if (first != counted::living || object->mark != counted::living || object->value % 3 == 0)
                    ++broken;
                ++calls;
            } catch (const char*) {
            }
        }
    });
    // At least `rounds` resets and releases, and on until the user made its calls among them.
    constexpr int rounds = 200000;
    constexpr long enough_calls = 200;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int resets = 0;
    // At least 200000 rounds, then more while the user thread has under 200 calls, capped at 20
    // seconds, so a starved user thread fails the check on calls instead of hanging.
    for (int i = 0; (i < rounds || calls < enough_calls) && std::chrono::steady_clock::now() < end; ++i) {
        // Past the rounds the user thread is owed its turns: the holder's lock need not be fair.
        if (i >= rounds) std::this_thread::yield();
        if (i % 3 == 0) {
            holder.release();
        } else {
            holder.reset(new counted(i));
            ++resets;
        }
    }
    done = true;
    user.join();
    holder.release();
    EXPECT_EQ(broken, 0) << "an object was used after its destruction, or was never stored";
    EXPECT_GE(calls, enough_calls);
    // Each reset's object is destroyed exactly once, by the next reset, a release or the final
    // release, so destructions equal resets.
    EXPECT_EQ(counted::destroyed, resets);
}

} // namespace
