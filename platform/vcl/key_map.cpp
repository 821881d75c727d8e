/*
 * Maps between Windows virtual-key codes and Qt keys with a keypad flag. A table built once holds
 * letters, digits, keypad digits, F1 to F24 and named keys; an alias list adds Qt keys that map to
 * an existing virtual key but are never produced in reverse. virtual_key searches the table, then
 * the aliases, and falls back to the non-keypad key; qt_key searches only the table, so the first
 * row for a code wins.
 */
#include "platform/vcl/key_map.h"

#include <Qt>
#include <vector>

namespace vcl {

namespace {

// The main keyboard's punctuation, which the windows name by its place (VK_OEM_...).
constexpr WORD vk_oem_plus = 0xBB;
constexpr WORD vk_oem_comma = 0xBC;
constexpr WORD vk_oem_minus = 0xBD;
constexpr WORD vk_oem_period = 0xBE;
constexpr int function_keys = 24;

std::vector<KeyRow> make_rows() {
    std::vector<KeyRow> rows;
    for (int i = 0; i < 26; ++i)
        rows.push_back({WORD('A' + i), {Qt::Key_A + i}});
    for (int i = 0; i < 10; ++i)
        rows.push_back({WORD('0' + i), {Qt::Key_0 + i}});
    for (int i = 0; i < 10; ++i)
        rows.push_back({WORD(VK_NUMPAD0 + i), {Qt::Key_0 + i, true}});
    for (int i = 0; i < function_keys; ++i)
        rows.push_back({WORD(VK_F1 + i), {Qt::Key_F1 + i}});
    const KeyRow named[] = {
        {VK_BACK, {Qt::Key_Backspace}},
        {VK_TAB, {Qt::Key_Tab}},
        {VK_RETURN, {Qt::Key_Return}},
        {VK_SHIFT, {Qt::Key_Shift}},
        {VK_CONTROL, {Qt::Key_Control}},
        {VK_MENU, {Qt::Key_Alt}},
        {VK_ESCAPE, {Qt::Key_Escape}},
        {VK_SPACE, {Qt::Key_Space}},
        {VK_PRIOR, {Qt::Key_PageUp}},
        {VK_NEXT, {Qt::Key_PageDown}},
        {VK_END, {Qt::Key_End}},
        {VK_HOME, {Qt::Key_Home}},
        {VK_LEFT, {Qt::Key_Left}},
        {VK_UP, {Qt::Key_Up}},
        {VK_RIGHT, {Qt::Key_Right}},
        {VK_DOWN, {Qt::Key_Down}},
        {VK_INSERT, {Qt::Key_Insert}},
        {VK_DELETE, {Qt::Key_Delete}},
        {VK_ADD, {Qt::Key_Plus, true}},
        {VK_SUBTRACT, {Qt::Key_Minus, true}},
        {VK_MULTIPLY, {Qt::Key_Asterisk, true}},
        {VK_DIVIDE, {Qt::Key_Slash, true}},
        {VK_DECIMAL, {Qt::Key_Period, true}},
        {vk_oem_plus, {Qt::Key_Plus}},
        {vk_oem_minus, {Qt::Key_Minus}},
        {vk_oem_comma, {Qt::Key_Comma}},
        {vk_oem_period, {Qt::Key_Period}},
    };
    rows.insert(rows.end(), std::begin(named), std::end(named));
    return rows;
}

const KeyRow aliases[] = {
    {VK_TAB, {Qt::Key_Backtab}},
    {VK_RETURN, {Qt::Key_Enter}},
    {VK_RETURN, {Qt::Key_Enter, true}},
    // Keypads with a decimal comma.
    {VK_DECIMAL, {Qt::Key_Comma, true}},
};

const KeyRow* find(QtKey k) {
    for (const KeyRow& r : key_rows())
        if (r.qt == k) return &r;
    for (const KeyRow& r : key_aliases())
        if (r.qt == k) return &r;
    return nullptr;
}

} // namespace

std::span<const KeyRow> key_rows() {
    // Built once, on the first call.
    static const std::vector<KeyRow> rows = make_rows();
    return rows;
}

std::span<const KeyRow> key_aliases() {
    return aliases;
}

WORD virtual_key(QtKey k) {
    const KeyRow* r = find(k);
    // Example: a keypad Home, absent from both lists, is retried as plain Home and gives VK_HOME.
    if (!r && k.keypad) r = find({k.key, false});
    // 0 when the key has no mapping.
    return r ? r->vk : 0;
}

QtKey qt_key(WORD vk) {
    for (const KeyRow& r : key_rows())
        if (r.vk == vk) return r.qt;
    return {};
}

} // namespace vcl
