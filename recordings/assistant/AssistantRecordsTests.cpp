/*
 * Checks how JSON replies from the service become the assistant's and the provider settings'
 * records, and what those records work out from their fields, such as labels and whether a run is
 * pending. Most tests are tables of bodies: decode() gives the record, decodes() reduces the
 * outcome to yes or no, and viaCall() takes the longer way through a ServiceClient, where the
 * status and an empty body count too. One rule runs through them: a required key that is missing,
 * or a nested part that is broken, fails the whole record, while optional parts may be absent or
 * null. The body is usually printed with a failed check, since the tables run in loops.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "recordings/assistant/AssistantAccountRecords.h"
#include "recordings/assistant/AssistantChatRecords.h"
#include "recordings/assistant/AssistantReply.h"
#include "recordings/assistant/AssistantTemplateRecords.h"
#include "recordings/assistant/ModelPreference.h"
#include "recordings/assistant/ProviderRecords.h"
#include "recordings/service/ServiceClient.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

// Upper case with hyphens, the form in which UUIDs are written out. The test of
// ModelPreference::body compares against this very text, so the case of the letters matters.
constexpr const char* kID = "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9";

template <class T>
T decode(std::string_view text) {
    return jsonDecode<T>(parseJson(text));
}

// Only a JsonError counts as "does not decode". Any other exception escapes and fails the test, so
// a refusal for the wrong reason is not mistaken for the expected one.
template <class T>
bool decodes(std::string_view text) {
    try {
        decode<T>(text);
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

// The reply of a generic call, the empty body included.
template <class T>
T viaCall(int status, std::string body) {
    // The fake transport answers with the one reply queued here, so the arguments of the request
    // below have no bearing on the result.
    auto transport = std::make_shared<FakeHTTPTransport>();
    transport->reply(status, std::move(body));
    ServiceClient client("https://h.example", transport, std::nullopt);
    return runTask(client.assistant<T>("x", "t", "GET"));
}

TEST(AssistantReply, ConvertsKeysFromSnakeCase) {
    // Underscores at either end are kept, and those in between split the key into words, with a
    // run of them counting as one split. The first word is lower-cased and later ones are
    // capitalised, so "USER_ID" becomes "user" and "Id". A key with no inner underscore is left
    // alone, which is why "userId" and "Plain" keep their capitals.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"retail_output_eur_per_million", "retailOutputEurPerMillion"},
        {"userId", "userId"},
        {"USER_ID", "userId"},
        {"user__id", "userId"},
        {"_user_id_", "_userId_"},
        {"_private", "_private"},
        {"Plain", "Plain"},
        {"__", "__"},
    };
    for (const auto& [key, field] : cases) EXPECT_EQ(assistantFieldName(key), field) << key;
}

TEST(AssistantAccountRecords, DecodeAccountsStrictly) {
    // The unknown key "extra" must be ignored, so that the service can add fields without breaking
    // the client.
    const auto account = decode<AssistantAccount>(
        R"({"user_id":"u","workspace_id":"w","workspace_kind":"team","role":"owner","read_only":false,)"
        R"("features":{"chat":true,"actions":false},"extra":[1]})");
    EXPECT_EQ(account, (AssistantAccount{"u", "w", "team", "owner", false, {{"chat", true}, {"actions", false}}}));
    EXPECT_TRUE(account.feature("chat"));
    EXPECT_FALSE(account.feature("actions"));
    // A feature the service does not mention counts as off.
    EXPECT_FALSE(account.feature("other"));

    // Ends in a comma and leaves out user_id, so each case below has to add that key and close the
    // object itself.
    const std::string base = R"("workspace_id":"w","workspace_kind":"k","role":"r",)";
    struct Case {
        std::string body;
        bool decodes;
    };
    // One wrong value inside "features" fails the whole account instead of being skipped. "userId"
    // is accepted because the key conversion leaves a name that is already in the field's form
    // unchanged.
    const std::vector<Case> cases = {
        {"{" + base + R"("user_id":"u","features":{}})", false},                   // read_only missing
        {"{" + base + R"("user_id":"u","read_only":null,"features":{}})", false},  // read_only null
        {"{" + base + R"("user_id":"u","read_only":"no","features":{}})", false},  // a text for a flag
        {"{" + base + R"("user_id":"u","read_only":true,"features":{"chat":true,"actions":"yes"}})", false},
        {"{" + base + R"("userId":"u","read_only":true,"features":{}})", true},  // the field's own form
        {"{" + base + R"("user_id":"u","read_only":true,"features":{}})", true},
        {"[]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodes<AssistantAccount>(c.body), c.decodes) << c.body;
    EXPECT_FALSE(
        decode<AssistantAccount>("{" + base + R"("user_id":"u","read_only":true,"features":{}})").feature("chat"));
}

TEST(AssistantAccountRecords, ModelsAreUsableAndLabelledByTheirRules) {
    struct Case {
        std::string body;
        bool usable;
        // The expected labels hold a middle dot and a euro sign as UTF-8 bytes. Their literals are
        // split before the digits because a hex escape takes in every hex digit that follows:
        // written in one piece, the "0" of "0.50" would become part of the escape.
        std::string label;
    };
    // A model is usable when it is not hidden and neither "callable" nor "text_translation" is
    // false; null or absent does not rule it out. The label starts with the display name, or the
    // model's name without one. A price is added only if the whole text reads as a finite number
    // above zero, with two decimals: "0.5" gives 0.50 and "12.345" gives 12.35, while "0", "-1",
    // "lots", " 2" and "inf" add nothing.
    const std::vector<Case> cases = {
        {R"({"provider":"p","model":"m","hidden":false,"callable":null})", true, "m"},
        {R"({"provider":"p","model":"m","hidden":true,"callable":true,"text_translation":true})", false, "m"},
        {R"({"provider":"p","model":"m","hidden":false,"text_translation":false})", false, "m"},
        {R"({"provider":"p","model":"m","hidden":false,"callable":false})", false, "m"},
        {R"({"provider":"p","model":"m","hidden":false,"display_name":"Big","retail_output_eur_per_million":"0.5"})",
         true,
         "Big \xC2\xB7 \xE2\x82\xAC"
         "0.50 per M output tokens"},
        {R"({"provider":"p","model":"m","hidden":false,"display_name":"Big","retail_output_eur_per_million":"0"})",
         true, "Big"},
        {R"({"provider":"p","model":"m","hidden":false,"display_name":"Big","retail_output_eur_per_million":"-1"})",
         true, "Big"},
        {R"({"provider":"p","model":"m","hidden":false,"display_name":"Big","retail_output_eur_per_million":"lots"})",
         true, "Big"},
        {R"({"provider":"p","model":"m","hidden":false,"retail_output_eur_per_million":" 2"})", true, "m"},
        {R"({"provider":"p","model":"m","hidden":false,"retail_output_eur_per_million":"12.345"})", true,
         "m \xC2\xB7 \xE2\x82\xAC"
         "12.35 per M output tokens"},
        {R"({"provider":"p","model":"m","hidden":false,"retail_output_eur_per_million":"inf"})", true, "m"},
    };
    for (const auto& c : cases) {
        const auto model = decode<AssistantModel>(c.body);
        EXPECT_EQ(model.usable(), c.usable) << c.body;
        EXPECT_EQ(model.label(), c.label) << c.body;
    }

    // Without a cost_source the list is not hosted. The models key is required even when there are
    // none to list.
    EXPECT_FALSE(decode<AssistantModels>(R"({"models":[]})").hosted());
    EXPECT_TRUE(decode<AssistantModels>(R"({"cost_source":"tallwick_credit","models":[]})").hosted());
    EXPECT_FALSE(decodes<AssistantModels>(R"({"cost_source":"own"})"));
    // The single model lacks "hidden", and that is enough to refuse the whole list.
    EXPECT_FALSE(decodes<AssistantModels>(R"({"models":[{"provider":"p","model":"m"}]})"));
}

TEST(AssistantAccountRecords, CredentialsCarryTheirUUIDs) {
    const auto list = decode<AssistantCredentials>(std::string(R"({"credentials":[{"id":")") + kID +
                                                   R"(","provider":"openai","label":"Work","configured":true}]})");
    ASSERT_EQ(list.credentials.size(), 1u);
    EXPECT_EQ(list.credentials[0].id, *UUID::parse(kID));
    // The same digits as kID without the hyphens: the short form of a UUID is not accepted.
    EXPECT_FALSE(decodes<AssistantCredentials>(
        R"({"credentials":[{"id":"0A1B2C3D4E5F40718293A4B5C6D7E8F9","provider":"o","label":"W","configured":true}]})"));
    EXPECT_FALSE(decodes<AssistantCredentials>(R"({})"));
}

TEST(AssistantChatRecords, RunsArePendingOnlyWhileQueuedOrRunning) {
    // The comparison is exact, so "Running" is not pending. Any status other than the two, the
    // empty one included, counts as ended, and a client does not go on waiting for a status it
    // does not know.
    const std::vector<std::pair<std::string, bool>> cases = {{"queued", true},    {"running", true}, {"Running", false},
                                                             {"complete", false}, {"failed", false}, {"", false}};
    for (const auto& [status, pending] : cases) {
        const auto run =
            decode<AssistantRun>(std::string(R"({"id":")") + kID + R"(","status":")" + status + R"(","kind":"chat"})");
        EXPECT_EQ(run.pending(), pending) << status;
    }
    // The kind is missing, and a run can't be read without it.
    EXPECT_FALSE(decodes<AssistantRun>(std::string(R"({"id":")") + kID + R"(","status":"queued"})"));
}

TEST(AssistantChatRecords, DecodeChatsAndFailOnABrokenPart) {
    const std::string id = kID;
    const std::string run = R"({"id":")" + id + R"(","status":"running","kind":"chat","partial":"Hal"})";
    const std::string message = R"({"id":")" + id + R"(","role":"user","text":"Hi","snapshot_id":null})";
    const std::string attachment = R"({"snapshot_id":")" + id + R"(","watermark":3,"segments":4,"end_sample":24000})";
    // Left open after a comma, so each body below adds its own keys and the closing brace.
    const std::string head = R"({"id":")" + id + R"(","title":"T",)";

    const auto chat =
        decode<AssistantChat>(head + R"("draft":"d","model":"m","attachment":)" + attachment +
                              R"(,"recording":{"id":")" + id + R"(","title":"R","phase":"ready"},)" +
                              R"("pending_run":)" + run + R"(,"latest_run":null,"messages":[)" + message + "]}");
    ASSERT_TRUE(chat.attachment);
    // The position is counted in samples at 16000 per second: 24000 / 16000 = 1.5.
    EXPECT_DOUBLE_EQ(chat.attachment->seconds(), 1.5);
    ASSERT_TRUE(chat.pendingRun);
    EXPECT_EQ(chat.pendingRun->partial, "Hal");
    // An explicit null reads the same as a missing key.
    EXPECT_FALSE(chat.latestRun);
    ASSERT_EQ(chat.messages.size(), 1u);
    EXPECT_FALSE(chat.messages[0].snapshotId);

    struct Case {
        std::string body;
        bool decodes;
    };
    // "draft" and "messages" are required, though both may be empty. The last three bodies each
    // break one nested part: an attachment without end_sample, a snapshot_id that is no UUID and a
    // run without its kind. Each fails the chat, so a caller never gets a chat from which a part
    // was silently dropped.
    const std::vector<Case> cases = {
        {head + R"("draft":"","messages":[]})", true},
        {head + R"("draft":"","pending_run":null,"messages":[]})", true},
        {head + R"("draft":""})", false},
        {head + R"("messages":[]})", false},
        {head + R"("draft":"","attachment":{"snapshot_id":")" + id + R"(","watermark":1,"segments":1},"messages":[]})",
         false},
        {head + R"("draft":"","messages":[{"id":")" + id + R"(","role":"user","text":"x","snapshot_id":"s-1"}]})",
         false},
        {head + R"("draft":"","pending_run":{"id":")" + id + R"(","status":"queued"},"messages":[]})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodes<AssistantChat>(c.body), c.decodes) << c.body;

    const AssistantChat::ChatAttachment a{*UUID::parse(kID), 1, 2, 16000};
    // The copy differs in the number of segments alone, so equality has to look past the
    // snapshot's id to notice that an attachment has grown.
    AssistantChat::ChatAttachment b = a;
    b.segments = 3;
    EXPECT_NE(a, b);
    EXPECT_DOUBLE_EQ(a.seconds(), 1.0);
    EXPECT_DOUBLE_EQ(AssistantChat::ChatAttachment{}.seconds(), 0.0);
}

TEST(AssistantChatRecords, SmallRepliesReadEmptyAndOtherBodiesByTheirRules) {
    // An acknowledgement takes an empty body or any JSON value, even an array, but text that is
    // not JSON still throws.
    EXPECT_NO_THROW(viaCall<AssistantAck>(204, ""));
    EXPECT_NO_THROW(viaCall<AssistantAck>(200, R"({"ok":true})"));
    EXPECT_NO_THROW(viaCall<AssistantAck>(200, "[]"));
    EXPECT_THROW(viaCall<AssistantAck>(200, "OK"), JsonError);
    // The reply is expected to carry an id, so an empty body is an error here, unlike for the
    // acknowledgements.
    EXPECT_THROW(viaCall<AssistantID>(200, ""), JsonError);
    EXPECT_NO_THROW(viaCall<ProviderAck>(204, ""));
    // The provider settings' acknowledgement is stricter than the assistant's: it may be empty,
    // but an array is refused.
    EXPECT_THROW(viaCall<ProviderAck>(200, "[]"), JsonError);
    EXPECT_EQ(viaCall<AssistantChatHeader>(200, std::string(R"({"id":")") + kID + R"(","title":"T"})").title, "T");
    // An empty reply means that no preference is stored, and reads as the default value.
    EXPECT_EQ(viaCall<ModelPreference>(200, ""), ModelPreference{});
}

TEST(AssistantTemplateRecords, DecodeTemplatesAndTheirListsStrictly) {
    const std::string id = kID;
    const auto t = decode<AssistantTemplate>(
        R"({"id":")" + id + R"(","name":"Meeting minutes","prompt":"p","version":3,"credential_id":null})");
    // The null credential_id and the keys that are absent all end up as nullopt, so the two can't
    // be told apart afterwards.
    EXPECT_EQ(t, (AssistantTemplate{std::nullopt, std::nullopt, *UUID::parse(kID), "Meeting minutes", "p", 3,
                                    std::nullopt, std::nullopt}));
    struct Case {
        std::string body;
        bool decodes;
    };
    // The version has to be a whole number in range: "3" is a text, 1.5 has a fraction, and
    // 9223372036854775808 is one more than a signed 64-bit integer can hold. In the last case the
    // first template is fine and the second has a bad id, which refuses the list as a whole.
    const std::vector<Case> cases = {
        {R"([{"id":")" + id + R"(","name":"n","prompt":"p","version":1,"scope":"personal","can_manage":false}])", true},
        {R"([{"id":")" + id + R"(","name":"n","prompt":"p"}])", false},
        {R"([{"id":")" + id + R"(","name":"n","prompt":"p","version":"3"}])", false},
        {R"([{"id":")" + id + R"(","name":"n","prompt":"p","version":9223372036854775808}])", false},
        {R"([{"id":")" + id + R"(","name":"n","prompt":"p","version":1.5}])", false},
        {R"([{"id":")" + id +
             R"(","name":"n","prompt":"p","version":1},{"id":"x","name":"n","prompt":"p","version":1}])",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodes<std::vector<AssistantTemplate>>(c.body), c.decodes) << c.body;
}

TEST(AssistantTemplateRecords, DecodeResultsWithTheirDocumentsAndStates) {
    const std::string id = kID;
    // Holds the required keys and leaves the object open, so adding "}" gives the smallest result
    // that decodes.
    const std::string head = R"({"id":")" + id + R"(","template_id":")" + id + R"(","author_id":"u")";
    const auto full = decode<AssistantResult>(
        head +
        R"(,"body":"b","created_at":"yesterday","item_states":[{"step_index":0,"completed":true,)"
        R"("assigned_to_me":false,"version":2}],"document":{"summary":"s","decisions":["d"],)"
        R"("next_steps":[{"title":"t","due_date":"Friday-ish"}]},"pending_run":{"id":")" +
        id + R"(","status":"running","kind":"action"}})");
    // Dates are kept as the service's text and are not parsed, so "yesterday" here and
    // "Friday-ish" below come through unchanged.
    EXPECT_EQ(full.createdAt, "yesterday");
    ASSERT_TRUE(full.document);
    EXPECT_EQ(full.document->nextSteps.at(0).dueDate, "Friday-ish");
    ASSERT_TRUE(full.pendingRun);
    EXPECT_TRUE(full.pendingRun->pending());
    ASSERT_TRUE(full.itemStates);
    EXPECT_TRUE(full.itemStates->at(0).completed);

    // A missing list of states and an empty one stay distinct: the first gives no value, the
    // second a vector without elements.
    EXPECT_FALSE(decode<AssistantResult>(head + "}").itemStates);
    EXPECT_EQ(decode<AssistantResult>(head + R"(,"item_states":[]})").itemStates,
              std::vector<AssistantResult::ItemState>{});
    const auto onlyBody = decode<AssistantResult>(head + R"(,"body":"b","document":null})");
    EXPECT_FALSE(onlyBody.document);
    EXPECT_EQ(onlyBody.body, "b");
    // The document lacks next_steps. The result is refused even though it has a body to fall back
    // on; only a null or absent document leaves the body to stand alone.
    EXPECT_FALSE(decodes<AssistantResult>(head + R"(,"body":"b","document":{"summary":"s","decisions":[]}})"));
    // The state lacks assigned_to_me, which is required in each entry.
    EXPECT_FALSE(decodes<AssistantResult>(head + R"(,"item_states":[{"step_index":0,"completed":true,"version":2}]})"));
    // The first result is complete and the second has nothing but an id, so the list fails.
    EXPECT_FALSE(decodes<std::vector<AssistantResult>>("[" + head + R"(},{"id":")" + id + R"("}])"));
}

TEST(ModelPreference, DecodesSelectionsAndWritesSortedBodies) {
    // The body is compared as exact text, so the sorted order of the keys matters. The effort is
    // written as null, whereas credential_id is left out altogether when there is none.
    EXPECT_EQ(toString(ModelPreference::body(std::nullopt, "gpt")), R"({"effort":null,"model":"gpt"})");
    // Parsed from lower case and written in upper case, as the comparison with kID shows.
    EXPECT_EQ(toString(ModelPreference::body(*UUID::parse("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9"), "m")),
              std::string(R"({"credential_id":")") + kID + R"(","effort":null,"model":"m"})");
    const auto preference =
        decode<ModelPreference>(R"({"selection":{"model":"m","credential_id":null,"effort":"low"},"reason":"r"})");
    ASSERT_TRUE(preference.selection);
    EXPECT_EQ(preference.selection->model, "m");
    EXPECT_FALSE(preference.selection->credentialId);
    EXPECT_EQ(preference.reason, "r");
    // A null selection is a valid answer meaning that nothing was chosen, but a selection that is
    // present must name its model.
    EXPECT_FALSE(decode<ModelPreference>(R"({"selection":null})").selection);
    EXPECT_FALSE(decodes<ModelPreference>(R"({"selection":{"effort":"low"}})"));
}

TEST(ProviderRecords, ModelsAndKeysReadWithTheirOwnRequiredKeys) {
    struct Case {
        std::string body;
        std::string label;
        bool usable;
    };
    // The label is put together in a fixed order, name, then "Fast", then price, with a middle dot
    // between the parts that apply. A price of "3" is shown as 3.00, and "0.0" counts as no price.
    const std::vector<Case> cases = {
        {R"({"provider":"p","model":"m","hidden":false,"effort_options":[],"display_name":"Quick","fast":true,)"
         R"("retail_output_eur_per_million":"3"})",
         "Quick \xC2\xB7 Fast \xC2\xB7 \xE2\x82\xAC"
         "3.00 per M output tokens",
         true},
        {R"({"provider":"p","model":"m","hidden":false,"effort_options":["low"],"retail_output_eur_per_million":"0.0"})",
         "m", true},
        {R"({"provider":"p","model":"m","hidden":false,"effort_options":[],"text_translation":false})", "m", false},
        {R"({"provider":"p","model":"m","hidden":false,"effort_options":[],"retail_output_eur_per_million":"12.5"})",
         "m \xC2\xB7 \xE2\x82\xAC"
         "12.50 per M output tokens",
         true},
    };
    for (const auto& c : cases) {
        const auto model = decode<ProviderModel>(c.body);
        EXPECT_EQ(model.label(), c.label) << c.body;
        EXPECT_EQ(model.usable(), c.usable) << c.body;
        // The id is made of provider and model and not of the display name, so it stays the same
        // when a label changes.
        EXPECT_EQ(model.id(), "p/m");
    }
    // The assistant's list reads a model without "effort_options"; the provider settings' list does not.
    const std::string lean = R"({"provider":"p","model":"m","hidden":false})";
    EXPECT_TRUE(decodes<AssistantModel>(lean));
    EXPECT_FALSE(decodes<ProviderModel>(lean));
    // refresh_available has no default, so the list is refused without it.
    EXPECT_FALSE(decodes<ProviderModels>(R"({"models":[]})"));
    EXPECT_TRUE(decodes<ProviderModels>(R"({"refresh_available":false,"models":[]})"));
    // Left open without a version, so that the checks below can close it as it is or add one
    // first.
    const std::string key = std::string(R"({"id":")") + kID + R"(","provider":"openai","label":"W","configured":true)";
    EXPECT_TRUE(decodes<AssistantCredential>(key + "}"));
    // The provider settings need the version of a key, since replacing the key sends it back. The
    // assistant only lists credentials and reads them without it.
    EXPECT_FALSE(decodes<ProviderKey>(key + "}"));
    EXPECT_EQ(decode<ProviderKeys>(R"({"can_manage":true,"credentials":[)" + key + R"(,"version":4}]})")
                  .credentials.at(0)
                  .version,
              4);
    // can_manage is required even when there are no keys to list.
    EXPECT_FALSE(decodes<ProviderKeys>(R"({"credentials":[]})"));
}

}  // namespace
}  // namespace orvan
