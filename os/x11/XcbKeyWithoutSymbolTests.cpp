#include "os/x11/XcbKeyWithoutSymbol.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orvan {
namespace {

TEST(XcbKeyWithoutSymbolTest, TheKeyWithoutSymbolIsTheHighestCodeWhoseSymbolsAreAllNone) {
    struct Case {
        int count;
        int perKeycode;
        std::vector<xcb_keysym_t> symbols;
        std::optional<int> code;
    };
    const Case cases[] = {
        {3, 2, {0x61, 0x41, 0, 0, 0x62, 0x42}, 9},        // codes 8, 9 and 10: 9 has no symbol
        {3, 2, {0, 0, 0x61, 0, 0, 0}, 10},                // the higher of two; a second symbol alone counts
        {2, 2, {0x61, 0, 0, 0xffe1}, std::nullopt},       // each has one (Shift_L is a symbol too)
        {3, 2, {0x61, 0x41, 0, 0, 0}, 9},                 // the mapping ends short of code 10's row
        {0, 1, {}, std::nullopt},                         // no key codes
        {2, 0, {0, 0}, std::nullopt},                     // no symbols a code
    };
    for (const Case& c : cases) {
        const std::optional<xcb_keycode_t> code = keycodeWithoutSymbol(8, c.count, c.perKeycode, c.symbols);
        EXPECT_EQ(code ? std::optional<int>(*code) : std::nullopt, c.code) << c.count << " codes, " << c.perKeycode;
    }
}

TEST(XcbKeyWithoutSymbolTest, NothingIsSentWithoutAConnection) {
    EXPECT_EQ(sendKeyWithoutSymbol(nullptr, 1, 0), std::nullopt);
}

}  // namespace
}  // namespace orvan
