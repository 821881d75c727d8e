#include "platform/vcl/key_map.h"

#include <gtest/gtest.h>

#include <Qt>
#include <set>

namespace {

TEST(KeyMap, EveryRowReadsBackBothWays) {
    std::set<WORD> codes;
    for (const vcl::KeyRow& r : vcl::key_rows()) {
        SCOPED_TRACE(testing::Message() << "vk " << r.vk << ", Qt key " << std::hex << r.qt.key);
        EXPECT_TRUE(codes.insert(r.vk).second) << "a code on two rows";
        EXPECT_NE(r.qt.key, 0);
        EXPECT_EQ(vcl::virtual_key(r.qt), r.vk);
        EXPECT_EQ(vcl::qt_key(r.vk), r.qt);
    }
}

TEST(KeyMap, AliasesGiveTheirCodeAndTheCodeItsOwnKey) {
    for (const vcl::KeyRow& a : vcl::key_aliases()) {
        SCOPED_TRACE(testing::Message() << "vk " << a.vk << ", Qt key " << std::hex << a.qt.key);
        EXPECT_EQ(vcl::virtual_key(a.qt), a.vk);
        EXPECT_NE(vcl::qt_key(a.vk), a.qt);
        EXPECT_EQ(vcl::virtual_key(vcl::qt_key(a.vk)), a.vk);
    }
}

TEST(KeyMap, KeysOutsideTheMap) {
    struct Case {
        vcl::QtKey qt;
        WORD vk;
    };
    const Case cases[] = {
        {{Qt::Key_Left, true}, VK_LEFT}, // a keypad arrow with Num Lock off
        {{Qt::Key_A, true}, 'A'},        // a key with no keypad code of its own
        {{Qt::Key_Plus, false}, 0xBB},   // the main keyboard's plus is not the keypad's
        {{Qt::Key_Asterisk, false}, 0},  // only the keypad's asterisk has a code
        {{Qt::Key_Slash, false}, 0},     {{Qt::Key_Pause, false}, 0}, {{0, false}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vcl::virtual_key(c.qt), c.vk)
            << "Qt key " << std::hex << c.qt.key << " keypad " << c.qt.keypad;
    EXPECT_EQ(vcl::qt_key(0).key, 0);
    EXPECT_EQ(vcl::qt_key(0x6C).key, 0); // the keypad separator
    EXPECT_EQ(vcl::qt_key(0xFF).key, 0);
}

} // namespace
