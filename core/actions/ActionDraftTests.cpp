/*
 * Pins down what saving an edited action sends, when a draft may be saved, and the sentences and
 * summaries shown around it. The draft tests build a draft with make, from an action or from
 * nullptr, edit its fields and compare fieldChanges and preferenceChanges with exact JSON, so an
 * extra key fails as surely as a wrong value. The original passed to both change functions is the
 * baseline the draft is compared with. The later tests feed ActionProblem and ActionWords
 * hand-built lookups and actions, without a backend.
 */
#include "core/actions/ActionDraft.h"

#include <gtest/gtest.h>

#include "core/actions/ActionProblem.h"
#include "core/actions/ActionShortcut.h"

namespace orvan {
namespace {

nlohmann::json json(std::string_view text) { return nlohmann::json::parse(text); }

// The baseline for the Mac edit tests. Code and shortcut are both set, so a test can clear them as
// well as replace them.
AccountAction macAction() {
    AccountAction a = AccountAction::make("a1", ActionPlace::mac, ActionOwner::personal, "Fix");
    a.instructions = "Fix {{input}}";
    a.code = "fx";
    a.shortcut = "cmd+shift+k";
    a.shape = "bullets";  // unknown to the editor: drafts read it as prose
    return a;
}

TEST(ActionDraftTest, NewMacDraftSendsEveryField) {
    ActionDraft draft = ActionDraft::make(nullptr, ActionPlace::mac);
    draft.name = "  Fix  ";
    draft.instructions = " Fix {{input}} ";
    draft.code = " ab ";
    // Without an original every key goes out, even those left at their defaults. Name and code
    // arrive trimmed, while the instructions keep their outer spaces. The test never sets input,
    // so "selectedText" comes from make.
    EXPECT_EQ(draft.fieldChanges(nullptr, ActionPlace::mac),
              json(R"({"name":"Fix","description":"","instructions":" Fix {{input}} ","shape":"prose",
                       "model":null,"input":"selectedText","code":"ab"})"));
    // An empty shortcut on a new action is no change, so no null is sent for something that was
    // never set.
    EXPECT_TRUE(draft.preferenceChanges(nullptr, ActionPlace::mac).empty());
    // The draft keeps the text as typed, and the body carries its normal form: "Command" becomes
    // "cmd" and moves ahead of "shift".
    draft.shortcut = "Shift+Command+K";
    EXPECT_EQ(draft.preferenceChanges(nullptr, ActionPlace::mac), json(R"({"shortcut":"cmd+shift+k"})"));
}

TEST(ActionDraftTest, EditSendsOnlyWhatChanged) {
    const AccountAction original = macAction();
    const ActionDraft unchanged = ActionDraft::make(&original, ActionPlace::mac);
    // The original holds "bullets" and the draft "prose", yet the next check expects no shape key.
    // Sending that difference would overwrite a stored shape the person never touched.
    EXPECT_EQ(unchanged.shape, "prose");
    EXPECT_TRUE(unchanged.fieldChanges(&original, ActionPlace::mac).empty());
    EXPECT_TRUE(unchanged.preferenceChanges(&original, ActionPlace::mac).empty());

    // One edit and both bodies it should produce. Each row checks the two bodies together, so an
    // edit that leaks into the wrong one fails too.
    struct Case {
        std::function<void(ActionDraft&)> edit;
        nlohmann::json fields;
        nlohmann::json preferences;
    };
    // Values are compared after cleaning. " fx\t" trims to the stored "fx" and "shift + cmd + K"
    // normalizes to the stored "cmd+shift+k", so neither sends anything. An emptied code and a
    // shortcut of just " + " have nothing left, so they send null to clear the stored value.
    const std::vector<Case> cases{
        {[](ActionDraft& d) { d.code = " fx\t"; }, nlohmann::json::object(), nlohmann::json::object()},
        {[](ActionDraft& d) { d.code = ""; }, json(R"({"code":null})"), nlohmann::json::object()},
        {[](ActionDraft& d) { d.model = "m1"; }, json(R"({"model":"m1"})"), nlohmann::json::object()},
        {[](ActionDraft& d) { d.shortcut = "shift + cmd + K"; }, nlohmann::json::object(), nlohmann::json::object()},
        {[](ActionDraft& d) { d.shortcut = " + "; }, nlohmann::json::object(), json(R"({"shortcut":null})")},
        {[](ActionDraft& d) { d.shortcut = "cmd+j"; }, nlohmann::json::object(), json(R"({"shortcut":"cmd+j"})")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh copy for each row keeps one row's edit out of the next.
        ActionDraft draft = unchanged;
        cases[i].edit(draft);
        EXPECT_EQ(draft.fieldChanges(&original, ActionPlace::mac), cases[i].fields) << i;
        EXPECT_EQ(draft.preferenceChanges(&original, ActionPlace::mac), cases[i].preferences) << i;
    }

    // A draft code of spaces on an action without a code sends nothing.
    AccountAction noCode = original;
    // Trimming leaves "" in the draft against an absent code in the action. Both mean no code, so
    // a null here would report a change that did not happen.
    noCode.code.reset();
    ActionDraft spaces = ActionDraft::make(&noCode, ActionPlace::mac);
    spaces.code = "   ";
    EXPECT_TRUE(spaces.fieldChanges(&noCode, ActionPlace::mac).empty());
    // Back to automatic from a chosen model.
    AccountAction withModel = original;
    withModel.model = "m1";
    ActionDraft automatic = ActionDraft::make(&withModel, ActionPlace::mac);
    // An unset model has to go out as an explicit null, because a missing key means the field is
    // unchanged.
    automatic.model.reset();
    EXPECT_EQ(automatic.fieldChanges(&withModel, ActionPlace::mac), json(R"({"model":null})"));
}

TEST(ActionDraftTest, MeetingsNeverSendInputOrCodeAndAutoRunFollowsTheOriginal) {
    AccountAction meeting = AccountAction::make("m1", ActionPlace::meetings, ActionOwner::personal, "Minutes");
    meeting.instructions = "Summarize";
    ActionDraft draft = ActionDraft::make(&meeting, ActionPlace::meetings);
    draft.input = "selectedText";
    draft.code = "zz";
    // Both input and code were set on the draft just above, and the meetings place keeps them out
    // of the body.
    EXPECT_TRUE(draft.fieldChanges(&meeting, ActionPlace::meetings).empty());
    EXPECT_TRUE(draft.preferenceChanges(&meeting, ActionPlace::meetings).empty());  // absent and false
    draft.autoRun = true;
    EXPECT_EQ(draft.preferenceChanges(&meeting, ActionPlace::meetings), json(R"({"auto_run":true})"));
    // The original changes after the draft was made, and the result follows it: the comparison
    // reads the action passed in, not a copy taken by make. Turning auto-run off sends false, not
    // null.
    meeting.autoRun = true;
    draft.autoRun = false;
    EXPECT_EQ(draft.preferenceChanges(&meeting, ActionPlace::meetings), json(R"({"auto_run":false})"));
    // The draft and the original still differ in autoRun here. Passing the keyboard place is
    // enough to keep the key out, although the action itself belongs to meetings.
    EXPECT_TRUE(draft.preferenceChanges(&meeting, ActionPlace::keyboard).empty());
}

TEST(ActionDraftTest, ReadinessCountsUserPerceivedCharacters) {
    ActionDraft draft = ActionDraft::make(nullptr, ActionPlace::mac);
    draft.instructions = "Do it";
    std::string name;
    // Each round adds one character made of five scalars, so the name has 121 characters but 605
    // scalars. That fits the Mac limit and exceeds the one for meetings, which shows that the
    // limit depends on the place.
    for (int i = 0; i < 121; ++i) name += "👩‍👩‍👧";  // one grapheme, many scalars
    draft.name = name;
    EXPECT_TRUE(draft.ready(ActionPlace::mac));
    EXPECT_FALSE(draft.ready(ActionPlace::meetings));
    // White space alone does not count as a name.
    draft.name = "  \n ";
    EXPECT_FALSE(draft.ready(ActionPlace::mac));
    draft.name = "Name";
    // Exactly 16000 characters is still ready, so the limit is inclusive. The next addition makes
    // 16001.
    draft.instructions = std::string(16000, 'x');
    EXPECT_TRUE(draft.ready(ActionPlace::mac));
    draft.instructions += "e\u0301";  // one more character made of two scalars
    EXPECT_FALSE(draft.ready(ActionPlace::mac));
    draft.instructions = "x";
    // The description has the same inclusive limit: 200 characters pass and 201 fail. The
    // instructions were shortened first so that they cannot cause the refusal.
    draft.description = std::string(200, 'd');
    EXPECT_TRUE(draft.ready(ActionPlace::mac));
    draft.description += "d";
    EXPECT_FALSE(draft.ready(ActionPlace::mac));

    // A name of exactly its place's limit is ready; one character more is not.
    draft.description.clear();
    // The instructions are still "x" and the description is empty, so the name alone decides.
    // Reading the boundary from nameLimit keeps the test in step with each place's limit.
    for (const ActionPlace place : {ActionPlace::meetings, ActionPlace::mac}) {
        draft.name.clear();
        for (std::size_t i = 0; i < nameLimit(place); ++i) draft.name += "👩‍👩‍👧";
        EXPECT_TRUE(draft.ready(place)) << nameLimit(place);
        draft.name += "e\u0301";
        EXPECT_FALSE(draft.ready(place)) << nameLimit(place);
    }
}

TEST(ActionProblemTest, CodesBecomeSentencesWithTheirFlags) {
    const ActionProblem::DetailLookup none = [](std::string_view) { return std::optional<std::string>(); };
    // Answers "name" with "Fix" and any other key with "shortcut", so the "field" detail of
    // action_invalid reads "shortcut" below.
    const ActionProblem::DetailLookup named = [](std::string_view key) {
        return key == "name" ? std::optional<std::string>("Fix") : std::optional<std::string>("shortcut");
    };
    EXPECT_EQ(ActionProblem::fromCode("action_revision_conflict", none),
              (ActionProblem{"Changed elsewhere since you opened it.", true, false}));
    EXPECT_EQ(ActionProblem::fromCode("action_not_found", none).reload, true);
    EXPECT_EQ(ActionProblem::fromCode("action_code_taken", none).text, "Those two letters are another action’s.");
    EXPECT_EQ(ActionProblem::fromCode("action_shortcut_taken", named).text, "That shortcut is Fix’s.");
    // The same code gives two sentences: the "field" detail selects the shortcut text, and without
    // a detail the general one is used.
    EXPECT_EQ(ActionProblem::fromCode("action_invalid", named).text, std::string(ActionShortcut::kNeedsModifier));
    EXPECT_EQ(ActionProblem::fromCode("action_invalid", none).text, "Add a name and instructions.");
    // None of these codes has a branch of its own, so they share the general sentence with both
    // flags off.
    for (const char* code : {"network", "timeout", "invalid_response", "teapot"}) {
        EXPECT_EQ(ActionProblem::fromCode(code, none),
                  (ActionProblem{std::string(ActionWords::kSaveFailed), false, false}))
            << code;
    }
}

TEST(ActionWordsTest, OwnerAndLine) {
    AccountAction copy = AccountAction::make("p1", ActionPlace::mac, ActionOwner::personal, "Mine");
    copy.basedOn = AccountAction::Original{"t1", ActionOwner::team};
    EXPECT_EQ(ActionWords::owner(copy).from, "from your team");
    // Only a team original is told apart: one with a personal owner reads "from Orvan" as well.
    copy.basedOn->owner = ActionOwner::personal;
    EXPECT_EQ(ActionWords::owner(copy).from, "from Orvan");

    AccountAction builtIn = AccountAction::make("o1", ActionPlace::mac, ActionOwner::orvan, "Fix");
    builtIn.code = "fx";
    EXPECT_EQ(ActionWords::line(builtIn, std::nullopt, {}), "fx · Automatic");
    builtIn.model = "m1";
    // With a chosen model the automatic name "Fast" is ignored, and the id "m1" is shown by its
    // name from the map.
    EXPECT_EQ(ActionWords::line(builtIn, "Fast", {{"m1", "Model One"}}), "fx · Model One");

    AccountAction team = AccountAction::make("t1", ActionPlace::meetings, ActionOwner::team, "Minutes");
    team.description = "Notes";
    team.createdBy = AccountAction::Person{"u1", "Ann"};
    EXPECT_EQ(ActionWords::line(team, "Fast", {}), "Notes · by Ann · Automatic → Fast");
    team.autoRun = true;
    EXPECT_EQ(ActionWords::line(team, std::nullopt, {}),
              "Notes · by Ann · runs when the transcript is ready · Automatic");

    EXPECT_EQ(ActionWords::filter({copy, team}, std::nullopt).size(), 2u);
    EXPECT_EQ(ActionWords::filter({copy, team}, ActionPlace::meetings).front().id, "t1");
    EXPECT_EQ(ActionWords::saveKind(nullptr), ActionWords::SaveKind::create);
    // canEdit was not set here, so its value comes from make. A built-in action is not edited in
    // place, and saving it makes a copy.
    EXPECT_EQ(ActionWords::saveKind(&builtIn), ActionWords::SaveKind::copy);
}

}  // namespace
}  // namespace orvan
