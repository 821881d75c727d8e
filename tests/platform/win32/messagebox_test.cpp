/*
 * Tests the MessageBoxA replacement. While a scoped_message_box_sink lives, each box, including
 * one from another thread, reaches it as a message_box_request, and its return value becomes the
 * answer. Once the scope ends, the default sink writes the box to standard error and answers
 * without a user. The second test lists that default answer per button set: OK for MB_OK, no where
 * no is offered, otherwise cancel or abort.
 */
#include "platform/win32/messagebox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tvx::win32 {
namespace {

TEST(MessageBox, TheSinkSeesTheRequestAndItsAnswerIsReturned) {
    std::vector<message_box_request> seen;
    {
        // The sink also runs on the worker thread. Joining it before the scope ends keeps both
        // pushes inside the sink's lifetime.
        scoped_message_box_sink sink([&](const message_box_request& request) {
            seen.push_back(request);
            return IDYES;
        });
        EXPECT_EQ(
            MessageBoxA(nullptr, "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5", "caption", MB_YESNO | MB_ICONWARNING),
            IDYES);
        // The worker passes a null caption, which the sink receives as "Error" in seen[1].
        std::thread other([] { MessageBoxA(nullptr, "from a worker", nullptr, MB_OK); });
        other.join();
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5");
    EXPECT_EQ(seen[0].caption, "caption");
    EXPECT_EQ(seen[0].type, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(seen[1].caption, "Error") << "a box without caption";

    testing::internal::CaptureStderr();
    // IDNO for MB_YESNO matches the default answers listed in the next test.
    EXPECT_EQ(MessageBoxA(nullptr, "after the scope", "t", MB_YESNO), IDNO) << "the default sink is back";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("after the scope"), std::string::npos);
}

TEST(MessageBox, WithoutAWindowTheAnswerIsTheCautiousOne) {
    struct {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},          {MB_OKCANCEL, IDCANCEL},    {MB_YESNO | MB_ICONWARNING, IDNO},
        {MB_YESNOCANCEL, IDNO}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5", "refobject_t", c.type), c.answer)
            << c.type;
        // The whole output is a single line: the caption in brackets, then the text.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[refobject_t] Внимание\n");
    }
}

} // namespace
} // namespace tvx::win32
