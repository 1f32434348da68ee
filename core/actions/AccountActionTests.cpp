/*
 * Pins the JSON contract of account actions by decoding literal records, checking the fields, then
 * encoding and decoding again. The cases cover the defaults that depend on place and owner, the
 * difference between absent and false, and which faults a record survives. The later tests cover
 * the list reply and the exact raw strings.
 */
#include "core/actions/AccountAction.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

// Runs the same path as real input, parse then decode, so a throw from either step reaches the
// test.
AccountAction read(std::string_view text) { return jsonDecode<AccountAction>(parseJson(text)); }

TEST(AccountActionTest, MinimalObjectTakesTheDefaultsOfItsPlaceAndOwner) {
    struct Case {
        std::string place, owner, input;
        bool canEdit;
    };
    // The four cases cover each place once and each owner at least once, with both results for
    // canEdit.
    for (const Case& c : {Case{"mac", "personal", "selectedText", true}, Case{"meetings", "orvan", "transcript", false},
                          Case{"keyboard", "team", "selectedText", false}, Case{"iphone", "personal", "image", true}}) {
        const AccountAction a =
            read(R"({"id":"a1","place":")" + c.place + R"(","owner":")" + c.owner + R"(","name":"N"})");
        EXPECT_EQ(a.input, c.input) << c.place;
        EXPECT_EQ(a.canEdit, c.canEdit) << c.owner;
        EXPECT_EQ(a.shape, "prose");
        EXPECT_TRUE(a.enabled);
        EXPECT_EQ(a.revision, 0);
        EXPECT_EQ(a.description, "");
        // This tests presence, not value: an autoRun holding false would fail here too.
        EXPECT_FALSE(a.autoRun || a.tint || a.model || a.code || a.shortcut || a.basedOn || a.createdBy);
        // Written back, absent optionals stay out.
        const nlohmann::json written = a;
        for (const char* key : {"model", "icon", "tint", "code", "shortcut", "system", "based_on", "auto_run",
                                "created_by", "updated_at", "updated_platform"}) {
            EXPECT_FALSE(written.contains(key)) << key;
        }
        EXPECT_EQ(jsonDecode<AccountAction>(written), a);
    }
}

TEST(AccountActionTest, FullRecordRoundTripsAndKeepsAutoRunFalseApartFromAbsent) {
    // The text also carries an "unknown" key, which the reader must ignore, and can_edit false,
    // which must override the true that a personal owner would give.
    const AccountAction a = read(R"({"id":"p-1","place":"meetings","owner":"personal","name":"Minutes",
        "based_on":{"id":"o-1","owner":"team"},"description":"d","instructions":"i","system":"s","input":"transcript",
        "shape":"table","model":"m","icon":"bolt","tint":{"lightHex":"#fff","darkHex":"#000"},"code":"mm",
        "shortcut":"cmd+k","enabled":false,"auto_run":false,"can_edit":false,"created_by":{"id":"u1","name":"Ann"},
        "revision":17,"updated_at":"2026-01-01T00:00:00Z","updated_platform":"mac","unknown":1})");
    EXPECT_EQ(a.basedOn, (AccountAction::Original{"o-1", ActionOwner::team}));
    // An empty optional does not equal false, so this fails if the reader drops an explicit false.
    EXPECT_EQ(a.autoRun, false);
    EXPECT_FALSE(a.canEdit);
    EXPECT_EQ(a.tint, (AccountAction::Tint{"#fff", "#000"}));
    EXPECT_EQ(a.revision, 17);
    const nlohmann::json written = a;
    EXPECT_EQ(written["tint"], nlohmann::json::parse(R"({"lightHex":"#fff","darkHex":"#000"})"));
    EXPECT_EQ(jsonDecode<AccountAction>(written), a);
}

TEST(AccountActionTest, MalformedTintIsDroppedButOtherFaultsFailTheRecord) {
    // In turn: one colour missing, keys in snake case, a number and a string. Each is pasted in as
    // raw JSON, which is why the string brings its own quotes.
    for (const char* tint : {R"({"lightHex":"#fff"})", R"({"light_hex":"#fff","dark_hex":"#000"})", "3", "\"red\""}) {
        const AccountAction a =
            read(std::string(R"({"id":"a","place":"mac","owner":"orvan","name":"N","tint":)") + tint + "}");
        EXPECT_FALSE(a.tint) << tint;
    }
    // One fault per record: a place in the wrong case, an unknown owner, no name, text for a
    // boolean, an original without its owner, and a fractional revision.
    for (const char* bad :
         {R"({"id":"a","place":"Mac","owner":"orvan","name":"N"})",
          R"({"id":"a","place":"mac","owner":"admin","name":"N"})", R"({"id":"a","place":"mac","owner":"orvan"})",
          R"({"id":"a","place":"mac","owner":"orvan","name":"N","enabled":"yes"})",
          R"({"id":"a","place":"mac","owner":"orvan","name":"N","based_on":{"id":"x"}})",
          R"({"id":"a","place":"mac","owner":"orvan","name":"N","revision":1.5})"}) {
        EXPECT_THROW(read(bad), JsonError) << bad;
    }
}

TEST(AccountActionTest, OneBadActionFailsTheWholeList) {
    const auto list = jsonDecode<AccountActionList>(
        parseJson(R"({"actions":[{"id":"a","place":"mac","owner":"orvan","name":"N"}]})"));
    EXPECT_EQ(list.actions.size(), 1u);
    EXPECT_FALSE(list.revision);
    // The first action is valid, so the throw comes from the second one's place, "watch"; no
    // partial list is returned.
    EXPECT_THROW(jsonDecode<AccountActionList>(parseJson(
                     R"({"actions":[{"id":"a","place":"mac","owner":"orvan","name":"N"},
                                    {"id":"b","place":"watch","owner":"orvan","name":"N"}],"revision":3})")),
                 JsonError);
}

TEST(AccountActionTest, PlacesReadOnlyTheirExactRawStrings) {
    EXPECT_EQ(parseActionPlace("iphone"), ActionPlace::iphone);
    EXPECT_FALSE(parseActionPlace("iPhone"));
    EXPECT_FALSE(parseActionOwner("Personal"));
    EXPECT_EQ(nameLimit(ActionPlace::meetings), 120u);
    EXPECT_EQ(inputs(ActionPlace::mac).size(), 8u);
    // The position matters as well as the content, so reordering the choices fails here.
    EXPECT_EQ(inputs(ActionPlace::mac)[1].value, "auto");
}

}  // namespace
}  // namespace orvan
