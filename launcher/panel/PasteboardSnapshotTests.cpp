/*
 * Checks snapshots against a simulated clipboard that can be written from outside, can refuse to
 * read a type and reports each read through a hook. The first test follows one clipboard through
 * successive states: empty, filled, unchanged, vector picture only, and changed in mid-read. The
 * second runs a table of copies with and without secret marks and uses the hook to prove what was
 * left unread, not merely what was left out of the result.
 */
#include "launcher/panel/PasteboardSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "os/pasteboard/SimulatedPasteboard.h"

namespace orvan {
namespace {

// Builds one clipboard item from readable strings, turning each into bytes under its format name.
PasteboardItem item(std::map<std::string, std::string> formats) {
    PasteboardItem out;
    for (const auto& [type, data] : formats) out.data[type] = Bytes(data.begin(), data.end());
    return out;
}

const std::string kText(Pasteboard::textType);
const std::string kHint(PasteboardSnapshot::passwordHintType);

TEST(PasteboardSnapshot, ReadsTextAndTheFirstRasterPictureOnce) {
    SimulatedPasteboard pasteboard;
    EXPECT_FALSE(PasteboardSnapshot::read(-1, pasteboard));  // empty
    pasteboard.externalWrite(
        {item({{kText, "hello"}, {"image/svg+xml", "<svg/>"}, {"image/gif", "GIF89a"}, {"image/tiff", "II*"}})});
    auto snapshot = PasteboardSnapshot::read(0, pasteboard);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->text, "hello");
    // GIF comes before TIFF in the item's map, yet TIFF is expected: the choice follows the order
    // of rasterImageTypes, not the order of the formats on offer.
    EXPECT_EQ(snapshot->imageMime, "image/tiff");
    EXPECT_FALSE(snapshot->secret);
    EXPECT_FALSE(PasteboardSnapshot::read(snapshot->changeCount, pasteboard));  // nothing new

    // A vector picture is never taken.
    pasteboard.externalWrite({item({{"image/svg+xml", "<svg/>"}})});
    snapshot = PasteboardSnapshot::read(0, pasteboard);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->imageData);

    // Changed while it was read: no snapshot.
    pasteboard.onRead = [&](std::string_view) {
        pasteboard.onRead = nullptr;
        pasteboard.externalWrite({item({{kText, "other"}})});
    };
    // The hook writes a new copy during the first data read, so the count at the end no longer
    // matches the one taken at the start.
    EXPECT_FALSE(PasteboardSnapshot::read(0, pasteboard));
}

TEST(PasteboardSnapshot, ASecretCopyIsToldOnceForEveryReaderAndNotReadFurther) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> beside;
        bool unreadableHint = false;
        bool secret = true;
    };
    // The two flags default to a readable hint and a secret copy, so the cases that differ spell
    // them out. "other" shows that the hint's content matters and not just its presence.
    std::vector<Case> cases = {
        {"password manager", {{kHint, "secret"}}},
        {"hint that does not answer", {{kHint, "secret"}}, true},
        {"other hint", {{kHint, "other"}}, false, false},
        {"no mark", {}, false, false},
    };
    for (const std::string& marker : PasteboardSnapshot::secretMarkerTypes()) {
        // The marker's data is empty because its presence alone must be enough. The name may point
        // into the marker list, since that list lives as long as the program.
        cases.push_back({marker.c_str(), {{marker, ""}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPasteboard pasteboard;
        auto formats = c.beside;
        // Every case offers text and a picture as well, so a missing one in the snapshot can only
        // come from the secrecy rule.
        formats[kText] = "hunter2";
        formats["image/png"] = "\x89PNG";
        pasteboard.externalWrite({item(formats)});
        if (c.unreadableHint) pasteboard.unreadable.insert(kHint);
        std::vector<std::string> reads;
        // Installed before both calls, so the record covers the reads of isSecret as well as those
        // of the snapshot.
        pasteboard.onRead = [&](std::string_view type) { reads.emplace_back(type); };
        EXPECT_EQ(PasteboardSnapshot::isSecret(pasteboard.types(), pasteboard), c.secret);
        const auto snapshot = PasteboardSnapshot::read(0, pasteboard);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->secret, c.secret);
        EXPECT_EQ(snapshot->text.has_value(), !c.secret);
        EXPECT_EQ(snapshot->imageData.has_value(), !c.secret);
        if (c.secret) {
            EXPECT_EQ(std::count(reads.begin(), reads.end(), kText), 0) << "the secret's text was read";
        }
    }
}

}  // namespace
}  // namespace orvan
