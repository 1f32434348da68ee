// The Recordings settings pane: the account's sharing reads against the local backend, the capture and waiting
// audio lines, the translation defaults saved one at a time, and the pane offscreen.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <map>

#include <nlohmann/json.hpp>

#include "account/session/AuthorizedBackend.h"
#include "base/URL.h"
#include "core/service/HTTPTransport.h"
#include "os/audio/SimulatedAudioServer.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/screens/NewRecordingSheetModel.h"
#include "recordings/screens/RecordingsSettings.h"
#include "tests/support/LocalBackend.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using nlohmann::json;
using Model = RecordingsSettingsModel;
using Status = Model::SharingStatus;

// The test keeps a pointer to the same object the backend reads, so it signs in by writing the
// token here, without building a new backend.
struct DeviceToken final : BackendCredentialSource {
    std::optional<std::string> token;
    Task<BackendCredentials> backendCredentials() override { co_return BackendCredentials{token, "dev-pane"}; }
};

// Both arguments are taken by value so that the coroutine's frame owns the backend and the path
// while the request is suspended. If the calling lambda were the coroutine itself, its captures
// would live in the function object and not in the frame.
Task<Bytes> getOn(std::shared_ptr<AuthorizedBackend> backend, std::string path) {
    co_return co_await backend->request({.method = "GET", .path = std::move(path)});
}

TEST(SharingStatusTest, ReadsTheAccountOneAfterTheOther) {
    testing::LocalBackend server;
    server.start();
    auto credentials = std::make_shared<DeviceToken>();
    auto backend = std::make_shared<AuthorizedBackend>(*URL::parse(server.origin() + "/"),
                                                       std::make_shared<URLSessionTransport>(), credentials);
    const Model::Get get = [backend](std::string path) { return getOn(backend, std::move(path)); };
    ManualClock clock;
    RunLoop loop{clock};
    const auto load = [&] { return loop.runUntilDone(Model::loadSharingStatus(get)); };

    // Signed out: nothing reads, the card stays hidden.
    EXPECT_EQ(load(), Status{});
    // The device name is the one DeviceToken sends along, so the token and the device belong
    // together.
    credentials->token = server.signInDevice("dev-pane");
    struct Case {
        const char* name;
        json sharing;
        Status status;
        std::string links;
        std::string hooks;
    };
    // Each case gives the backend a script and the status expected from it; a bad reply costs only
    // its own fields. In the third case the policy lacks can_manage, so linksAllowed stays absent
    // although "allowed" was sent, while the 3 links and 2 webhooks still count. In the last two
    // the webhooks were not read, and the note still says 0.
    const Case cases[] = {
        {"a member", json::object(), {.linksAllowed = true, .webhooks = 0}, "Allowed \u00b7 0 active", "0 configured"},
        {"a links admin with a further page",
         json::parse(R"({"can_manage_links": true, "links": 25, "more_links": true})"),
         {.linksAllowed = true, .canManageLinks = true, .activeLinks = 25, .moreLinks = true, .webhooks = 0},
         "Allowed \u00b7 25+ active",
         "0 configured"},
        {"a webhooks admin whose policy lacks a field",
         json::parse(R"({"can_manage_webhooks": true, "webhooks": 2, "links": 3,
                         "replies": {"public-link-policy": {"status": 200, "body": {"allowed": true}}}})"),
         {.activeLinks = 3, .webhooks = 2, .canManageWebhooks = true},
         "Reading the policy\u2026",
         "2 configured"},
        {"pages and failures instead of replies",
         json::parse(R"({"can_manage_links": true, "can_manage_defaults": true, "links": 4,
                         "replies": {"webhooks": {"status": 200, "body": "<html><body>Bad gateway</body></html>"},
                                     "public-links": {"status": 500, "body": {"detail": {"code": "internal"}}}}})"),
         {.linksAllowed = true, .canManageLinks = true, .canManageDefaults = true},
         "Allowed \u00b7 0 active",
         "0 configured"},
        {"values of the wrong type",
         json::parse(
             R"({"replies": {"public-link-policy": {"status": 200, "body": {"allowed": "yes", "can_manage": true}},
                                     "webhooks": {"status": 200, "body": {"can_manage": true, "webhooks": 2}}}})"),
         {},
         "Reading the policy\u2026",
         "0 configured"},
    };
    for (const Case& c : cases) {
        server.useScript({{"name", c.name}, {"sharing", c.sharing}});
        const Status status = load();
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(Model::publicLinksNote(status), c.links) << c.name;
        // Only the end of the webhooks note is compared, so the words ahead of the count can
        // change without touching this table.
        EXPECT_TRUE(Model::webhooksNote(status).ends_with(c.hooks)) << c.name;
    }
    // A policy that is off takes the place of the count: the 9 links still active are not
    // mentioned.
    EXPECT_EQ(Model::publicLinksNote({.linksAllowed = false, .activeLinks = 9}),
              "Turned off \u00b7 nobody can make a public link");
    // Managing the translation defaults is not enough to show the sharing card; it takes the right
    // to manage links or webhooks.
    EXPECT_FALSE(Model::showsSharing({.linksAllowed = true, .canManageDefaults = true}));
    // One webhooks read for each of the five cases. The signed-out load before them must not have
    // reached the server, or the count would be six.
    EXPECT_EQ(server.requestsTo("GET", "/api/v1/webhooks"), std::size(cases));
    EXPECT_EQ(server.violations(), std::vector<std::string>{});
}

TEST(SharingStatusTest, AReplyNestedPastTheJSONReaderIsInvalidAndTheOthersStillRead) {
    // 150,000 nested arrays after "next_before": 300 KB, well under the reply cap; copied out of the reply it
    // overflowed the stack. Nested 600 deep, an object is refused as well, though its own field reads.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::map<std::string, std::string> replies = {
        {"api/v1/public-link-policy", R"({"allowed":true,"can_manage":true})"},
        {"api/v1/public-links", R"({"links":[],"next_before":)" + nested(150'000) + "}"},
        {"api/v1/webhooks", R"({"can_manage":true,"webhooks":[{},{}]})"},
        {"api/v1/meeting-settings", R"({"can_manage":true,"x":)" + nested(600) + "}"},
    };
    // The map is captured by reference and has to outlive the run. A path it lacks makes at()
    // throw, which the model takes as a failed read.
    const Model::Get get = [&replies](std::string path) -> Task<Bytes> { co_return toBytes(replies.at(path)); };
    ManualClock clock;
    RunLoop loop{clock};
    // The links and meeting-settings replies are refused whole, so canManageDefaults stays false
    // even though its text says true. The policy and the two webhooks, one read before the refused
    // replies and one between them, still arrive.
    EXPECT_EQ(loop.runUntilDone(Model::loadSharingStatus(get)),
              (Status{.linksAllowed = true, .canManageLinks = true, .webhooks = 2, .canManageWebhooks = true}));
}

TEST(RecordingsSettingsLinesTest, WaitingAudioAndActionNotes) {
    // Makes a recording whose first `durable` ranges are held by the service: recording(5, 2)
    // leaves three parts waiting.
    const auto recording = [](int ranges, int durable) {
        RecordingManifest m;
        m.id = UUID::random();
        for (int i = 0; i < ranges; ++i) {
            AudioRange r;
            r.id = UUID::random();
            if (i < durable) m.durableRangeIDs.insert(r.id);
            m.ranges.push_back(r);
        }
        return m;
    };
    const auto durable = [](const RecordingManifest& m) { return static_cast<std::int64_t>(m.durableRangeIDs.size()); };
    const std::string prefix = "Audio saved on this computer that has not reached the server \u00b7 ";
    EXPECT_EQ(Model::waitingAudioNote({}, durable), prefix + "nothing waits");
    // The removed and the deleted recording each have three undelivered ranges, so it is their
    // flags alone that keep them out of the line.
    RecordingManifest removed = recording(3, 0);
    removed.localAudioRemoved = true;
    RecordingManifest deleted = recording(3, 0);
    deleted.deletedLocally = true;
    EXPECT_EQ(Model::waitingAudioNote({recording(0, 0), recording(2, 2), removed, deleted}, durable),
              prefix + "nothing waits");
    // The parts are summed over the recordings that still wait: 5 - 2 = 3 and 2 - 1 = 1 make 4
    // parts in 2 recordings.
    EXPECT_EQ(Model::waitingAudioNote({recording(5, 2), recording(2, 1)}, durable), prefix + "2 recordings, 4 parts");
    EXPECT_EQ(Model::waitingAudioNote({recording(2, 1)}, durable), prefix + "1 recording, 1 part");

    EXPECT_EQ(Model::actionNote({"a", "Minutes", "Team", "After each meeting", true}),
              "Team \u00b7 After each meeting");
    // Only an action that is off gets a third part; one that is on says nothing of its state.
    EXPECT_EQ(Model::actionNote({"a", "Minutes", "Personal", "Asks first", false}),
              "Personal \u00b7 Asks first \u00b7 off");
}

// Makes the pane's services over the fixture's controller and a simulated audio server, and
// records in `calls` where the pane sends the person. Services not set here, such as `get` and
// `reloadActions`, stay empty functions, and the tests call appeared() with them that way.
class RecordingsSettingsTest : public testing::ControllerTest {
protected:
    RecordingsSettingsTest() {
        // A second input beside the simulated server's own "microphone", which is the default
        // until a test changes it.
        audio->addSource({.name = "usb-mic", .description = "USB Headset", .rate = 44100, .channels = 1});
        services.shown = model;
        services.facts = model;
        services.operations = model;
        services.defaults = defaults.get();
        services.audio = audio;
        services.main = &loop;
        // The list is read at each call, so a test can change `actions` after the model is made.
        services.meetingActions = [this] { return actions; };
        services.editAction = [this](const std::string& id) { calls.push_back("edit " + id); };
        services.newAction = [this] { calls.push_back("new"); };
        services.recoverUploads = [this] { calls.push_back("recover"); };
        services.openWebSettings = [this](const std::string& page) { calls.push_back("web " + page); };
    }
    // Scripts the account's defaults. The reply is fixed: a PUT does not alter it, so a later read
    // gives these values again, whatever was saved in between.
    void settings(bool enabled, std::string target) {
        service.replies["GET /api/v1/meeting-settings"] = {
            200, json{{"effective", {{"enabled", enabled}, {"target_language", target}, {"model", "m"}}},
                      {"revision", 4},
                      {"can_manage", false}}
                     .dump()};
    }
    // The bodies of the saves sent so far, in the order the transport recorded them. The URL is
    // matched by its end because it carries the origin in front.
    std::vector<json> puts() {
        std::vector<json> out;
        for (const HTTPRequest& r : service.http->requests())
            if (r.method == "PUT" && r.url.ends_with("/meeting-settings"))
                out.push_back(json::parse(r.body.begin(), r.body.end()));
        return out;
    }

    std::shared_ptr<SimulatedAudioServer> audio = std::make_shared<SimulatedAudioServer>();
    Model::Services services;
    std::vector<Model::MeetingAction> actions;
    std::vector<std::string> calls;
};

TEST_F(RecordingsSettingsTest, MicrophoneNoteAndChoices) {
    Model m(services);
    EXPECT_EQ(m.microphoneNote(), "Microphone \u00b7 system default");  // the simulated default's own name
    // The model is not told of the change; the note asks the audio server each time, so it names
    // the new default.
    audio->setDefaultSource("usb-mic");
    EXPECT_EQ(m.microphoneNote(), "USB Headset \u00b7 system default");
    // The titles of the checked rows; the test for an empty entry skips the separator.
    const auto checked = [&m] {
        std::vector<std::string> titles;
        for (const auto& c : m.microphoneChoices())
            if (c && c->checked) titles.push_back(c->title);
        return titles;
    };
    EXPECT_EQ(checked(), std::vector<std::string>{"System default"});
    m.chooseMicrophone("microphone");
    EXPECT_EQ(m.microphoneNote(), "Microphone");
    EXPECT_EQ(checked(), std::vector<std::string>{"Microphone"});
    // Written past the model, as if the chosen input had since been unplugged. The note falls back
    // to the system default, now the headset, but no row is checked: the saved choice is neither
    // "System default" nor an input in the list.
    CaptureChoices::setMicrophone(*defaults, "unplugged");
    EXPECT_EQ(m.microphoneNote(), "USB Headset \u00b7 system default");
    EXPECT_TRUE(checked().empty());
    EXPECT_FALSE(m.microphoneChoices()[1].has_value());  // the separator
    EXPECT_TRUE(m.meetingAudioAllowed());
    // Without a default output there is no monitor to record the meeting from.
    audio->setDefaultSink(std::nullopt);
    EXPECT_FALSE(m.meetingAudioAllowed());
    // With no audio server the list holds just "System default" and the separator, and the note
    // uses its general name.
    Model silent({.shown = model, .facts = model, .operations = model, .defaults = defaults.get(), .main = &loop});
    EXPECT_EQ(silent.microphoneNote(), "Microphone \u00b7 system default");
    EXPECT_EQ(silent.microphoneChoices().size(), 2u);
}

TEST_F(RecordingsSettingsTest, TranslationDefaultsSaveOneAtATime) {
    signIn();
    settings(true, "fr");
    Model m(services);
    // The reads only start here; drain() runs the loop until they have ended.
    m.appeared();
    drain();
    EXPECT_EQ(m.translation(), (LiveTranslation{true, "fr"}));

    // A second choice while the first is saved waits for it, then is saved under the revision read anew.
    service.replies["PUT /api/v1/meeting-settings"] = {200, "{}"};
    m.chooseLanguage("ja");
    // The save counts as running as soon as the choice is made, before the loop turns; that is
    // what makes the next choice wait.
    EXPECT_TRUE(m.saving());
    m.setTranslationEnabled(false);
    // The controls show the waiting choice at once, though "ja" with translation on is what is
    // being saved.
    EXPECT_EQ(m.translation(), (LiveTranslation{false, "ja"}));
    drain();
    EXPECT_FALSE(m.saving());
    // Each save carries both values as they stood at its choice: first "ja" and on, then "ja" and
    // off.
    ASSERT_EQ(puts().size(), 2u);
    EXPECT_EQ(puts()[0]["target_language"], "ja");
    EXPECT_EQ(puts()[0]["enabled"], true);
    EXPECT_EQ(puts()[1]["enabled"], false);
    EXPECT_EQ(m.saveProblem(), std::nullopt);

    // A save the service refuses keeps what the person chose and says it did not change; a choice made while
    // it was refused is not sent after it. The next choice saves again.
    service.replies["PUT /api/v1/meeting-settings"] = {500, "{}"};
    // Translation is off at this point, so {off, "de"} is sent and the flip to on waits behind it.
    // The refusal drops the waiting save but leaves {on, "de"} in the controls.
    m.chooseLanguage("de");
    m.setTranslationEnabled(true);
    drain();
    EXPECT_EQ(m.translation(), (LiveTranslation{true, "de"}));
    EXPECT_EQ(m.saveProblem(), Model::kSaveFailed);
    ASSERT_EQ(puts().size(), 3u);
    EXPECT_EQ(puts()[2]["target_language"], "de");
    EXPECT_EQ(puts()[2]["enabled"], false);
    service.replies["PUT /api/v1/meeting-settings"] = {200, "{}"};
    m.chooseLanguage("it");
    // The message goes at the choice itself, before the new save has an answer.
    EXPECT_EQ(m.saveProblem(), std::nullopt);
    drain();
    ASSERT_EQ(puts().size(), 4u);
    EXPECT_EQ(puts()[3]["target_language"], "it");
    // The flip that was never sent goes out now, because a save sends the whole current state and
    // not just the language.
    EXPECT_EQ(puts()[3]["enabled"], true);
}

// The defaults read as the pane comes on screen do not take the place of a choice the person made while they
// were read: it is being saved.
TEST_F(RecordingsSettingsTest, ADefaultsReadEndingDuringASaveKeepsThePersonsChoice) {
    signIn();
    settings(true, "fr");
    service.replies["PUT /api/v1/meeting-settings"] = {200, "{}"};
    Model m(services);
    m.appeared();
    // No drain() in between: the read that appeared() started is still open, so its "fr" arrives
    // while "ja" is being saved.
    m.chooseLanguage("ja");
    ASSERT_TRUE(m.saving());
    drain();
    EXPECT_FALSE(m.saving());
    EXPECT_EQ(m.translation().target, "ja");
    // The end of the read neither replaces the choice nor causes a second save.
    ASSERT_EQ(puts().size(), 1u);
    EXPECT_EQ(puts()[0]["target_language"], "ja");
    // Read with no save running, the account's defaults show.
    Model again(services);
    // A new model has no choice of its own, and the scripted GET still answers "fr", so what it
    // shows can only come from the read.
    again.appeared();
    drain();
    EXPECT_EQ(again.translation(), (LiveTranslation{true, "fr"}));
}

// The pane's model follows the controller's recordings and the account's actions: the waiting-audio line and
// the actions card are told of each change.
TEST_F(RecordingsSettingsTest, TheModelFollowsTheRecordingsAndTheActions) {
    Observable actionsChanged;
    // Set before the model is made, since the model takes its services then. The observable is
    // declared ahead of the model so that it outlives the model's subscription.
    services.observeActions = [&](std::function<void()> changed) { return actionsChanged.observe(std::move(changed)); };
    Model m(services);
    int told = 0;
    auto watch = m.changed().observe([&] { ++told; });
    const std::string none = m.waitingAudioNote();
    RecordingManifest waiting;
    waiting.id = UUID::random();
    // One range, and nothing marked as held by the service: one part waits.
    waiting.ranges.push_back(AudioRange{UUID::random(), 0, 16000, std::string(64, 'a'), std::nullopt});
    stage().recordings({waiting});
    // One change of the recordings gives one notice; a second would redraw the pane for nothing.
    EXPECT_EQ(told, 1);
    EXPECT_NE(m.waitingAudioNote(), none);
    actions = {{"a1", "Minutes", "Team", "After each meeting", true}};
    // Replacing the list tells nobody; this notice is what the model passes on.
    actionsChanged.notify();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(m.meetingActions(), actions);
}

// The translation switch shows the model's state, and only the person's flip goes back to the model: the
// defaults read as the pane shows turn it on without a save, and a click saves once.
TEST_F(RecordingsSettingsTest, TheTranslationSwitchSavesOnlyThePersonsFlip) {
    signIn();
    settings(true, "fr");
    service.replies["PUT /api/v1/meeting-settings"] = {200, "{}"};
    RecordingsSettings pane(services);
    pane.resize(700, 900);
    pane.show();
    drain();
    auto* translation = pane.findChild<ui::OrvanSwitch*>("translationSwitch");
    EXPECT_TRUE(translation->isOn());
    // The model turned the switch on after the read. Had that been taken for a flip, a PUT would
    // be here.
    EXPECT_TRUE(puts().empty());
    QTest::mouseClick(translation, Qt::LeftButton);
    drain();
    EXPECT_FALSE(translation->isOn());
    ASSERT_EQ(puts().size(), 1u);
    EXPECT_EQ(puts()[0]["enabled"], false);
    EXPECT_EQ(pane.model().translation(), (LiveTranslation{false, "fr"}));
}

TEST_F(RecordingsSettingsTest, PaneShowsItsCards) {
    actions = {{"a1", "Minutes", "Team", "After each meeting", true}, {"a2", "Follow-ups", "Personal", "Asks", false}};
    RecordingsSettings pane(services);
    pane.resize(700, 900);
    pane.show();
    drain();
    // drain() runs the fixture's own loop; Qt's queued events, such as layout, need this call
    // before the rows are looked up and clicked.
    QApplication::processEvents();
    // Rows are found by "action:" and the action's id, and their subtitle is the text of
    // actionNote.
    EXPECT_EQ(pane.findChild<ui::OrvanCardRow*>("action:a2")->subtitleView()->text(),
              "Personal \u00b7 Asks \u00b7 off");
    QTest::mouseClick(pane.findChild<ui::OrvanCardRow*>("action:a1")->findChild<QPushButton*>("edit"), Qt::LeftButton);
    QTest::mouseClick(pane.findChild<QPushButton*>("newAction"), Qt::LeftButton);
    QTest::mouseClick(pane.findChild<QPushButton*>("retryAll"), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"edit a1", "new", "recover"}));
    // Nobody manages sharing or the defaults here: no fourth card, no team row.
    EXPECT_FALSE(pane.findChild<QWidget*>("sharingCard"));
    // Unlike the sharing card, which is not made at all, the team row exists and is only hidden,
    // so it has to be found first.
    EXPECT_FALSE(pane.findChild<QWidget*>("teamDefaultRow")->isVisible());
    // Nobody signed in here, so this is the language the pane starts with before any defaults are
    // read.
    EXPECT_EQ(pane.findChild<ui::OrvanSelect*>("language")->label(), "English");
    EXPECT_TRUE(pane.findChild<ui::OrvanSwitch*>("translationSwitch")->isEnabled());
}

}  // namespace
}  // namespace orvan
