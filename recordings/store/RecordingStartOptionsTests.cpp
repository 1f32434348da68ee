/*
 * Checks saving, replacing, clearing and damaged entries against an in-memory defaults store, then
 * the microphone lookup on plain lists.
 */
#include "recordings/store/RecordingStartOptions.h"

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

TEST(RecordingStartOptionsTests, OneAccountAtATime) {
    auto defaults = UserDefaults::inMemory();
    const RecordingStartOptions a{false, "mic-a"};
    a.save(*defaults, "ua|wa");
    EXPECT_EQ(RecordingStartOptions::load(*defaults, "ub|wb"), RecordingStartOptions{});
    EXPECT_EQ(RecordingStartOptions::load(*defaults, "ua|wa"), a);
    // Saving for the second account overwrites the first one's entry, so the first then loads as
    // empty.
    RecordingStartOptions{true, std::nullopt}.save(*defaults, "ub|wb");
    EXPECT_EQ(RecordingStartOptions::load(*defaults, "ua|wa"), RecordingStartOptions{});
    RecordingStartOptions{}.save(*defaults, "ua|wa");
    // Fixes the stored text itself: the account comes first, and unset options leave an empty
    // object.
    EXPECT_EQ(toString(*defaults->data(RecordingStartOptions::key)), R"({"account":"ua|wa","options":{}})");
    RecordingStartOptions::clear(*defaults);
    EXPECT_FALSE(defaults->contains(RecordingStartOptions::key));

    // In turn: not JSON, no account, no options, and a translation of the wrong type.
    for (const char* damaged : {"not json", R"({"options":{}})", R"({"account":"ua|wa"})",
                                R"({"account":"ua|wa","options":{"translation":"yes"}})"}) {
        defaults->set(RecordingStartOptions::key, toBytes(damaged));
        EXPECT_EQ(RecordingStartOptions::load(*defaults, "ua|wa"), RecordingStartOptions{}) << damaged;
        // Loading only reads; a damaged entry stays until a save or clear.
        EXPECT_TRUE(defaults->contains(RecordingStartOptions::key));
    }
}

TEST(RecordingStartOptionsTests, ConnectedMicrophoneIsTheFirstWithTheSavedUID) {
    const RecordingStartOptions options{std::nullopt, "uid-1"};
    using Mic = std::pair<int, std::optional<std::string>>;
    // Microphone 1 has no UID and is skipped; 2 and 3 both match, and the earlier one wins.
    EXPECT_EQ(options.connectedMicrophone<int>({Mic{1, std::nullopt}, Mic{2, "uid-1"}, Mic{3, "uid-1"}}), 2);
    EXPECT_EQ(options.connectedMicrophone<int>({Mic{1, "uid-2"}}), std::nullopt);
    EXPECT_EQ(RecordingStartOptions{}.connectedMicrophone<int>({Mic{1, "uid-1"}}), std::nullopt);
}

}  // namespace
}  // namespace orvan
