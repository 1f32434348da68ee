/*
 * Checks the decoding of person events and snapshot frames against literal texts. The event cases
 * show that bad data still yields an event of the right kind with defaults, whereas the snapshot
 * cases show that a single bad field rejects the whole frame. Expected events are written as bare
 * alternatives and converted by PersonEvent's implicit constructor.
 */
#include "core/platform/PersonEvent.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using PE = PersonEvent;

TEST(PersonEventTest, DecodesEachKindWithDefaults) {
    // Revision covers each number path: the text "7" is absent, fractions are cut toward zero, and
    // values beyond 64 signed bits are absent. Sizes have no lower bound, so -3 is kept. Keys must
    // be the wire names: "id" and "bytes" are ignored where "item_id" and "size_bytes" are
    // expected. Kinds match by exact case, so "Session.Created" becomes Other.
    const struct {
        const char* kind;
        const char* data;
        PersonEvent expected;
    } cases[] = {
        {"session.created", R"({"session_id":"s1","revision":7,"extra":1})", PE::SessionCreated{"s1", 7}},
        {"session.created", R"({"session_id":"s1","revision":"7"})", PE::SessionCreated{"s1", std::nullopt}},
        {"session.created", R"({"session_id":"s1","revision":7.9})", PE::SessionCreated{"s1", 7}},
        {"session.created", R"({"session_id":"s1","revision":-7.9})", PE::SessionCreated{"s1", -7}},
        {"session.created", R"({"session_id":"s1","revision":1e300})", PE::SessionCreated{"s1", std::nullopt}},
        {"session.created", R"({"session_id":"s1","revision":18446744073709551615})",
         PE::SessionCreated{"s1", std::nullopt}},
        {"session.updated", "not json", PE::SessionUpdated{"", std::nullopt}},
        {"session.updated", R"({"session_id":5,"revision":true})", PE::SessionUpdated{"", std::nullopt}},
        {"session.deleted", R"({"session_id":"s2"})", PE::SessionDeleted{"s2"}},
        {"session.deleted", R"(["session_id","s2"])", PE::SessionDeleted{""}},
        {"clipboard.item_added", R"({"item_id":"i1"})",
         PE::ClipboardItemAdded{"i1", std::nullopt, std::nullopt, std::nullopt}},
        {"clipboard.item_added", R"({"item_id":"i1","device_id":"d","kind":"image","size_bytes":-3})",
         PE::ClipboardItemAdded{"i1", "d", "image", -3}},
        {"clipboard.item_added", R"({"id":"i1","bytes":9})",
         PE::ClipboardItemAdded{"", std::nullopt, std::nullopt, std::nullopt}},
        {"clipboard.item_removed", R"({"item_id":"i2"})", PE::ClipboardItemRemoved{"i2"}},
        {"clipboard.cleared", "{}", PE::ClipboardCleared{std::nullopt}},
        {"clipboard.cleared", R"({"device_id":"d9"})", PE::ClipboardCleared{"d9"}},
        {"device.removed", R"({"id":"x","device_id":"d3"})", PE::DeviceRemoved{"d3"}},
        {"models.changed", R"({"model":"m","hidden":false})", PE::ModelsChanged{"m", false}},
        {"models.changed", R"({"model":"m"})", PE::ModelsChanged{"m", std::nullopt}},
        {"models.changed", R"({"model":"m","hidden":0})", PE::ModelsChanged{"m", std::nullopt}},
        {"Session.Created", R"({"session_id":"s1"})", PE::Other{"Session.Created"}},
        {"message", "", PE::Other{"message"}},
        {"models.changed", "\xff\xfe", PE::ModelsChanged{"", std::nullopt}},
    };
    for (const auto& c : cases) {
        const PersonEvent event(c.kind, c.data);
        // Equality covers the alternative as well as its fields, so a right id under the wrong
        // kind fails.
        EXPECT_EQ(event, c.expected) << c.kind << " " << c.data;
    }
    // Decoding from a frame uses its kind and data only; the 42 leaves no trace in the event.
    const PersonEvent fromFrame(ServerEvent{42, "device.removed", R"({"device_id":"d"})"});
    EXPECT_EQ(fromFrame.kind(), PersonEvent::Kind::deviceRemoved);
    EXPECT_EQ(toString(fromFrame.kind()), "device.removed");

    // Absent optionals equal only absent ones.
    EXPECT_NE(PersonEvent(PE::ModelsChanged{"m", false}), PersonEvent(PE::ModelsChanged{"m", std::nullopt}));
    // Both alternatives hold the same id and revision; the variant still tells them apart by which
    // one is active.
    EXPECT_NE(PersonEvent(PE::SessionCreated{"s", 1}), PersonEvent(PE::SessionUpdated{"s", 1}));
}

TEST(PersonEventTest, DecodesSnapshots) {
    EXPECT_EQ(PersonSnapshot::fromSnapshot(R"({"head":12,"resync":true,"x":[]})"), (PersonSnapshot{12, true}));
    // A negative head is accepted, since only the type and the 64-bit range are checked.
    EXPECT_EQ(PersonSnapshot::fromSnapshot(R"({"head":-5,"resync":false})"), (PersonSnapshot{-5, false}));
    // This is the largest signed 64-bit value; the same number plus one is among the rejected
    // texts below.
    EXPECT_EQ(PersonSnapshot::fromSnapshot(R"({"head":9223372036854775807,"resync":false})"),
              (PersonSnapshot{9223372036854775807, false}));
    // Unlike an event's revision, head is not cut to a whole number: 1.5 is refused, and so are
    // the text "12" and a resync of 1. The last three texts are an array, a bare word and nothing
    // at all.
    for (const char* bad : {R"({"head":12})", R"({"resync":true})", R"({"head":"12","resync":true})",
                            R"({"head":12,"resync":1})", R"({"head":9223372036854775808,"resync":true})",
                            R"({"head":1.5,"resync":true})", "[1,true]", "snapshot", ""}) {
        EXPECT_FALSE(PersonSnapshot::fromSnapshot(bad)) << bad;
    }
}

}  // namespace
}  // namespace orvan
