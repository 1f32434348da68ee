// The new-recording sheet: its choices, its start and its offer, over a controller with manual sources and a
// simulated sound server; the view offscreen in the section.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "os/audio/SimulatedAudioServer.h"
#include "recordings/capture/testdata/MicrophonePreviewStage.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/screens/LevelMeter.h"
#include "recordings/screens/NewRecordingSheet.h"
#include "recordings/screens/RecordingsSection.h"
#include "recordings/screens/SourceCard.h"
#include "recordings/store/RecordingStartOptions.h"
#include "ui/design/FocusRing.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using Kind = RecordOfflineOffer::Kind;
using Action = OfflineOfferCard::Action;

class NewRecordingSheetTest : public testing::ControllerTest {
protected:
    NewRecordingSheetTest() {
        audio->addSource({.name = "usb-mic", .description = "USB Headset", .rate = 44100, .channels = 1});
        screens.shown = model;
        screens.capture = model;
        screens.operations = model;
        screens.facts = model;
        screens.main = &loop;
        screens.defaults = defaults.get();
        screens.audio = audio;
        screens.recentChats = [this] { return chats; };
        screens.openURL = [this](const std::string& url) { opened.push_back(url); };
    }

    std::unique_ptr<NewRecordingSheetModel> sheet(bool offline = false) {
        return std::make_unique<NewRecordingSheetModel>(
            NewRecordingSheetModel::Options{.shown = model,
                                            .capture = model,
                                            .operations = model,
                                            .navigation = &navigation,
                                            .defaults = defaults.get(),
                                            .audio = audio,
                                            .main = &loop,
                                            .offline = offline,
                                            .recentChats = screens.recentChats});
    }
    std::string account() const { return "user-1|workspace-1"; }
    // The section shown in an active window of its own, with the new-recording sheet open over it.
    NewRecordingSheet* openSheetIn(RecordingsSection& section) {
        section.resize(1100, 900);
        section.show();
        section.activateWindow();
        if (!QTest::qWaitForWindowActive(&section)) return nullptr;
        navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
        return section.findChild<NewRecordingSheet*>("newRecordingSheet");
    }

    std::shared_ptr<SimulatedAudioServer> audio = std::make_shared<SimulatedAudioServer>();
    RecordingsScreens screens;
    MainNavigation navigation;
    std::vector<ChatSessionInfo> chats;
    std::vector<std::string> opened;
};

TEST_F(NewRecordingSheetTest, StoredChoicesReadSafely) {
    struct Case {
        std::optional<DefaultsValue> stored;
        std::string source;
    };
    const Case cases[] = {{std::nullopt, "microphone"},
                          {DefaultsValue(std::string()), "microphone"},
                          {DefaultsValue(std::string("speakers")), "microphone"},
                          {DefaultsValue(std::int64_t(3)), "microphone"},
                          {DefaultsValue(std::string("meeting_audio")), "meeting_audio"}};
    for (const Case& c : cases) {
        if (c.stored) defaults->set(CaptureChoices::kSourceKey, *c.stored);
        EXPECT_EQ(CaptureChoices::source(*defaults), c.source);
    }
    EXPECT_EQ(CaptureChoices::sources("microphone"), std::vector<SourceKind>{SourceKind::microphone});
    EXPECT_EQ(CaptureChoices::sources("meeting_audio"),
              (std::vector<SourceKind>{SourceKind::microphone, SourceKind::meetingAudio}));
    defaults->set(CaptureChoices::kMicrophoneKey, std::int64_t(42));  // an old number: the default input
    EXPECT_EQ(CaptureChoices::microphone(*defaults), std::nullopt);
}

TEST_F(NewRecordingSheetTest, MicrophoneTitleLineAndMenu) {
    auto s = sheet();
    audio->setDefaultSource("usb-mic");
    EXPECT_EQ(s->microphoneTitle(), "USB Headset");  // nothing chosen: the default input's name
    audio->setDefaultSource("microphone");
    CaptureChoices::setMicrophone(*defaults, "usb-mic");
    EXPECT_EQ(s->microphoneTitle(), "USB Headset");
    CaptureChoices::setMicrophone(*defaults, "gone");
    audio->setDefaultSource(std::nullopt);
    EXPECT_EQ(s->microphoneTitle(), "Microphone");

    EXPECT_EQ(s->inputCheckLine(), "Checking the input\u2026");
    testing::MicrophonePreviewStage(s->preview()).sampleRate(44100).level(0.05);
    EXPECT_EQ(s->inputCheckLine(), "No sound yet \u00b7 44 kHz");
    testing::MicrophonePreviewStage(s->preview()).level(0.0501).sampleRate(8000);
    EXPECT_EQ(s->inputCheckLine(), "Level ok \u00b7 8 kHz");

    std::vector<std::string> titles;
    for (const auto& choice : s->microphoneChoices()) titles.push_back(choice.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"System default", "Microphone", "USB Headset"}));
    // Monitors are no inputs; without a sound server only the default is offered.
    NewRecordingSheetModel bare({.shown = model,
                                 .capture = model,
                                 .operations = model,
                                 .navigation = &navigation,
                                 .defaults = defaults.get(),
                                 .main = &loop});
    EXPECT_EQ(bare.microphoneChoices().size(), 1u);
    EXPECT_EQ(bare.microphoneTitle(), "Microphone");

    const std::pair<double, int> bars[] = {{0, 0}, {0.05, 1}, {0.9, 9}, {0.95, 10}, {1, 10}};
    for (const auto& [level, lit] : bars) EXPECT_EQ(LevelMeter::litBars(level), lit) << level;
    EXPECT_EQ(LevelMeter::valueText(0.426), "42 %");
}

TEST_F(NewRecordingSheetTest, MicrophoneChoiceIsRememberedForTheAccount) {
    auto s = sheet();
    s->chooseMicrophone("usb-mic");  // no account yet: only the stored choice changes
    EXPECT_EQ(CaptureChoices::microphone(*defaults), "usb-mic");
    EXPECT_FALSE(defaults->contains(RecordingStartOptions::key));

    signIn();
    RecordingStartOptions{.translation = true}.save(*defaults, account());
    s->chooseMicrophone("usb-mic");
    EXPECT_EQ(RecordingStartOptions::load(*defaults, account()),
              (RecordingStartOptions{.translation = true, .microphone = "usb-mic"}));
    s->chooseMicrophone(std::nullopt);
    EXPECT_EQ(RecordingStartOptions::load(*defaults, account()), RecordingStartOptions{.translation = true});
    EXPECT_EQ(CaptureChoices::microphone(*defaults), std::nullopt);
}

TEST_F(NewRecordingSheetTest, ComingOnScreenCorrectsTheMicrophone) {
    // Without saved options a stored input that is gone falls back to the default; a connected one stays.
    CaptureChoices::setMicrophone(*defaults, "gone");
    sheet()->appeared();
    EXPECT_EQ(CaptureChoices::microphone(*defaults), std::nullopt);
    CaptureChoices::setMicrophone(*defaults, "usb-mic");
    sheet()->appeared();
    EXPECT_EQ(CaptureChoices::microphone(*defaults), "usb-mic");

    // The account's saved input wins: it is chosen when connected, else the default, even over a connected one.
    signIn();
    CaptureChoices::setMicrophone(*defaults, "usb-mic");
    RecordingStartOptions{.microphone = "microphone"}.save(*defaults, account());
    sheet()->appeared();
    EXPECT_EQ(CaptureChoices::microphone(*defaults), "microphone");
    RecordingStartOptions{.microphone = "unplugged"}.save(*defaults, account());
    CaptureChoices::setMicrophone(*defaults, "usb-mic");
    stage().notice("Earlier notice");
    auto s = sheet();
    s->appeared();
    EXPECT_EQ(CaptureChoices::microphone(*defaults), std::nullopt);
    EXPECT_FALSE(model->notice().get());
    // The preview listens to the chosen input.
    loop.runUntilIdle();
    EXPECT_EQ(audio->recording(), std::vector<std::string>{"microphone"});
    s->disappeared();
    EXPECT_TRUE(audio->recording().empty());
}

TEST_F(NewRecordingSheetTest, TranslationLinkAndDefaults) {
    auto s = sheet();
    s->chooseLanguage("ja");
    EXPECT_EQ(s->translation(), (LiveTranslation{false, "ja"}));  // a language alone does not turn it on
    signIn();
    RecordingStartOptions{.microphone = "usb-mic"}.save(*defaults, account());
    s->setTranslationEnabled(true);  // saved at once, the microphone kept
    EXPECT_EQ(RecordingStartOptions::load(*defaults, account()),
              (RecordingStartOptions{.translation = true, .microphone = "usb-mic"}));
    // The remembered switch wins over the account's default (which fails to load here: off, "en").
    auto next = sheet();
    next->appeared();
    drain();
    EXPECT_EQ(next->translation(), (LiveTranslation{true, "en"}));
    // An offline sheet loads nothing.
    auto offline = sheet(true);
    offline->appeared();
    drain();
    EXPECT_EQ(offline->translation(), LiveTranslation{});
    EXPECT_EQ(offline->heading(), "Record offline");

    EXPECT_EQ(s->linkChoices(), std::vector<std::optional<NewRecordingSheetModel::Link>>{std::nullopt});
    for (int i = 0; i < 13; ++i) {
        ChatSessionInfo chat;
        chat.id = "c" + std::to_string(i);
        if (i != 1) chat.title = "Chat " + std::to_string(i);
        chats.push_back(chat);
    }
    const auto choices = s->linkChoices();
    ASSERT_EQ(choices.size(), 13u);
    EXPECT_EQ(choices[2]->title, "Chat");
    EXPECT_EQ(choices[12]->id, "c11");
    s->chooseLink(choices[2]);
    EXPECT_EQ(s->linkLabel(), "Chat");
    EXPECT_EQ(translationLanguageName("ja"), "Japanese");
    EXPECT_EQ(translationLanguageName("qqz"), "qqz");
}

// A sheet that leaves the screen while it stays set (its window's content is made again) leaves what the person set
// for the sheet made in its place; one that closed leaves nothing, and neither does one left while another dialog
// took its place.
TEST_F(NewRecordingSheetTest, ASheetMadeAgainWhileItStaysSetTakesUpWhatWasSet) {
    chats.push_back(ChatSessionInfo{});
    chats.back().id = "c1";
    chats.back().title = "Weekly";
    struct Case {
        const char* name;
        std::optional<MainNavigation::Overlay> meanwhile;  // what the overlay was set to as the sheet left
        bool kept;
    };
    for (const Case& c : {Case{"the window's content made again", MainNavigation::Overlay::newRecording(false), true},
                          Case{"closed", std::nullopt, false},
                          Case{"another dialog in its place", MainNavigation::Overlay::importAudio(), false}}) {
        SCOPED_TRACE(c.name);
        navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
        auto first = sheet();
        first->appeared();
        drain();
        first->title = "Board review";
        first->chooseLanguage("ja");
        first->chooseLink(first->linkChoices()[1]);
        navigation.setOverlay(c.meanwhile);
        first->disappeared();
        first.reset();
        navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
        auto next = sheet();
        next->appeared();
        drain();
        EXPECT_EQ(next->title, c.kept ? "Board review" : "");
        EXPECT_EQ(next->translation().target, c.kept ? "ja" : "en");  // not read again over the person's choice
        EXPECT_EQ(next->linkLabel(), c.kept ? "Weekly" : "Nothing yet");
        next->disappeared();
        navigation.setOverlay(std::nullopt);
    }
}

TEST_F(NewRecordingSheetTest, StartTakesTheChoicesAndOpensTheRecorder) {
    signIn();
    defaults->set(CaptureChoices::kSourceKey, std::string("meeting_audio"));
    navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
    auto s = sheet();
    s->appeared();
    s->title = "  Weekly  sync \n";
    s->startFromSheet();
    s.reset();  // the start outlives the sheet
    drain();
    ASSERT_TRUE(model->activeID().get());
    EXPECT_EQ(model->activeRecording()->title, "Weekly  sync");
    EXPECT_EQ(model->activeSources().get(),
              (std::vector<SourceKind>{SourceKind::microphone, SourceKind::meetingAudio}));
    EXPECT_FALSE(navigation.overlay());
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());
    run(model->finishRecording());
    drain();

    // A start that ends while another dialog is open leaves that dialog; a blank title starts untitled.
    navigation.setPage(MainNavigation::Page::home());
    auto again = sheet(true);
    again->title = " \n ";
    again->startFromSheet();
    navigation.setOverlay(MainNavigation::Overlay::importAudio());
    drain();
    ASSERT_TRUE(model->activeID().get());
    EXPECT_EQ(model->activeRecording()->recordedOffline, true);
    EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::importAudio());
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());
    run(model->finishRecording());
    drain();
}

TEST_F(NewRecordingSheetTest, OfferCardsByReason) {
    const auto card = [](RecordOfflineOffer::Reason reason) { return OfflineOfferCard::of({std::nullopt, reason}); };
    const auto titles = [](const OfflineOfferCard& c) {
        std::vector<std::string> t;
        for (const auto& b : c.buttons) t.push_back(b.title);
        return t;
    };
    EXPECT_EQ(titles(card(RecordOfflineOffer::Reason::of(Kind::offline))), std::vector<std::string>{"Record offline"});
    EXPECT_EQ(titles(card(RecordOfflineOffer::Reason::of(Kind::noConnection))),
              (std::vector<std::string>{"Try live anyway", "Record offline"}));
    const OfflineOfferCard unreachable = card(RecordOfflineOffer::Reason::of(Kind::unreachable));
    EXPECT_EQ(unreachable.title, "Couldn\u2019t reach Orvan.");
    EXPECT_EQ(titles(unreachable), (std::vector<std::string>{"Try again", "Record offline"}));
    EXPECT_EQ(unreachable.deviceLine, std::nullopt);
    struct Case {
        std::optional<std::string> platform;
        std::optional<std::string> title;
        std::string line;
    };
    const Case cases[] = {{"macos", "Standup", "Recording on another computer \u00b7 Standup"},
                          {"linux", std::nullopt, "Recording on another computer"},
                          {"MacOS", std::nullopt, "Recording on another device"},
                          {"ios", "", "Recording on your iPhone \u00b7 "},
                          {"extension", std::nullopt, "Recording in a browser"},
                          {std::nullopt, std::nullopt, "Recording on another device"}};
    for (const Case& c : cases) {
        const OfflineOfferCard e =
            card(RecordOfflineOffer::Reason::elsewhere({UUID::random(), c.title, std::nullopt, c.platform}));
        EXPECT_EQ(e.deviceLine, c.line);
        EXPECT_EQ(titles(e), (std::vector<std::string>{"Open", "Record here anyway"}));
    }
}

TEST_F(NewRecordingSheetTest, OfferActions) {
    // Open shows this computer's recording of the meeting, else the meeting's own id, on the transcript tab.
    RecordingManifest here;
    here.id = UUID::random();
    here.serverRecordingID = UUID::random();
    stage().recordings({here});
    auto s = sheet();
    navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
    stage().offerRecordOffline(
        RecordOfflineOffer{std::nullopt, RecordOfflineOffer::Reason::elsewhere({*here.serverRecordingID})});
    s->offerAction(Action::open);
    EXPECT_FALSE(model->offerRecordOffline().get());
    EXPECT_FALSE(navigation.overlay());
    EXPECT_EQ(navigation.page(),
              MainNavigation::Page::recordingPage(here.id, MainNavigation::RecordingTab::transcript));
    const UUID elsewhere = UUID::random();
    s->openElsewhere({elsewhere});
    EXPECT_EQ(navigation.page(),
              MainNavigation::Page::recordingPage(elsewhere, MainNavigation::RecordingTab::transcript));

    // "Record here" records offline, whatever sheet showed the offer.
    stage().recordings({});
    signIn();
    stage().offerRecordOffline(RecordOfflineOffer{std::nullopt, RecordOfflineOffer::Reason::of(Kind::noConnection)});
    s->offerAction(Action::recordHere);
    EXPECT_FALSE(model->offerRecordOffline().get());
    drain();
    ASSERT_TRUE(model->activeID().get());
    EXPECT_EQ(model->activeRecording()->recordedOffline, true);
    run(model->finishRecording());
    drain();
    // Leaving the sheet drops a pending offer.
    stage().offerRecordOffline(RecordOfflineOffer{std::nullopt, RecordOfflineOffer::Reason::of(Kind::offline)});
    s->disappeared();
    EXPECT_FALSE(model->offerRecordOffline().get());
}

// The offer's second way on asks the controller for a live start: "Try live anyway" (no connection) past the
// network monitor's word, "Try again" (the service was out of reach) as any start, which the monitor's word
// turns into the no-connection offer again. The sheet stays open for what the controller says.
TEST_F(NewRecordingSheetTest, TheOffersLiveTriesAskPastTheNetworkOnlyForNoConnection) {
    service.liveTranscription = true;
    signIn();
    ASSERT_TRUE(model->liveAvailable().get());
    ASSERT_FALSE(model->networkSatisfied());
    navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
    auto s = sheet();
    s->appeared();
    struct Case {
        Kind reason;
        int creates;  // the service asked to make a live recording
    };
    for (const Case c : {Case{Kind::unreachable, 0}, Case{Kind::noConnection, 1}}) {
        SCOPED_TRACE(int(c.reason));
        service.counts.clear();
        stage().offerRecordOffline(RecordOfflineOffer{std::nullopt, RecordOfflineOffer::Reason::of(c.reason)});
        s->offerAction(Action::tryLive);
        drain();
        EXPECT_EQ(service.count("POST /api/v1/recordings"), c.creates);
        if (c.creates == 0) {
            ASSERT_TRUE(model->offerRecordOffline().get());
            EXPECT_EQ(model->offerRecordOffline().get()->reason.kind, Kind::noConnection);
            EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::newRecording(false));
        } else {
            ASSERT_TRUE(model->activeID().get()) << model->notice().get().value_or("no notice");
            EXPECT_FALSE(model->activeRecording()->recordedOffline.value_or(false));
            run(model->finishRecording());
            drain();
        }
    }
}

// A start the service refuses for the sign-in leaves the sheet open and usable: the notice offers the sign-in,
// the input check runs again (it was stopped for the capture), another start can be asked, and the log says
// why the start failed (no title in it).
TEST_F(NewRecordingSheetTest, AStartRefusedForTheSignInOffersItAndGivesTheSheetBack) {
    service.liveTranscription = true;
    signIn();
    stage().networkSatisfied(true);
    service.createStatus = 401;
    navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
    auto s = sheet();
    s->appeared();
    loop.runUntilIdle();
    const std::vector<std::string> checking = audio->recording();
    ASSERT_FALSE(checking.empty());
    s->title = "Board review";
    s->startFromSheet();
    EXPECT_TRUE(audio->recording().empty());  // the capture opens the microphone itself
    drain();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::newRecording(false));
    EXPECT_EQ(s->outcome()->notice, "Your sign-in was not accepted. Sign in again with your Orvan Account.");
    EXPECT_TRUE(s->outcome()->signIn);
    EXPECT_EQ(audio->recording(), checking);
    EXPECT_TRUE(s->canStart());
    const std::vector<std::string> failed = loggedWith("recording start failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].find("Board review"), std::string::npos);
    s->signIn();
    EXPECT_EQ(signInsAsked, 1);
    // Another notice has no sign-in in it.
    model->setNotice("The microphone is busy.");
    EXPECT_FALSE(s->outcome()->signIn);

    // A start refused before anything is asked of the service says why in the log too; a sheet gone by the time
    // its start ends checks no input.
    stage().importing(RecordingsModel::ImportProgress{UUID::random(), "call.m4a", 0.2, false});
    s->startFromSheet();
    s->disappeared();
    drain();
    EXPECT_EQ(loggedWith("recording start refused").size(), 1u);
    EXPECT_TRUE(audio->recording().empty());
}

// The outcome row shows the controller's offer to record offline over its notice, and is told only when what
// it shows changes.
TEST_F(NewRecordingSheetTest, TheOutcomeIsTheOfferElseTheNotice) {
    auto s = sheet();
    EXPECT_EQ(s->outcome().get(), SheetOutcome{});
    int told = 0;
    auto watch = s->outcome().observe([&] { ++told; });
    stage().notice("The microphone is busy.");
    EXPECT_EQ(s->outcome()->notice, "The microphone is busy.");
    const RecordOfflineOffer offer{std::nullopt, RecordOfflineOffer::Reason::of(Kind::offline)};
    stage().offerRecordOffline(offer);
    EXPECT_EQ(s->outcome()->offer, OfflineOfferCard::of(offer));
    EXPECT_FALSE(s->outcome()->notice);
    stage().notice("The input went away.");  // under the offer: the row stays as it is
    stage().offerRecordOffline(offer);       // the same offer again
    EXPECT_EQ(told, 2);
    stage().offerRecordOffline(std::nullopt);
    EXPECT_EQ(s->outcome()->notice, "The input went away.");
    EXPECT_EQ(told, 3);
}

TEST_F(NewRecordingSheetTest, SectionShowsTheSheetAndItsOutcome) {
    RecordingsSection section(screens, navigation);
    section.resize(1100, 760);
    section.show();
    navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
    auto* sheetView = section.findChild<NewRecordingSheet*>("newRecordingSheet");
    ASSERT_NE(sheetView, nullptr);
    EXPECT_EQ(section.dialog(), sheetView);
    EXPECT_EQ(sheetView->findChild<ui::TextView*>("sheetTitle")->text(), "New recording");
    auto* micCard = sheetView->findChild<SourceCard*>("source:microphone");
    auto* meetingCard = sheetView->findChild<SourceCard*>("source:meeting_audio");
    EXPECT_TRUE(micCard->selected());
    QTest::mouseClick(meetingCard, Qt::LeftButton);
    EXPECT_TRUE(meetingCard->selected());
    EXPECT_FALSE(micCard->selected());
    EXPECT_EQ(CaptureChoices::source(*defaults), "meeting_audio");
    // The microphone menu restarts the check on the input chosen.
    std::unique_ptr<QMenu> menu(sheetView->microphoneMenu());
    ASSERT_EQ(menu->actions().size(), 3);
    menu->actions()[2]->trigger();
    loop.runUntilIdle();
    EXPECT_EQ(audio->recording(), std::vector<std::string>{"usb-mic"});
    EXPECT_EQ(sheetView->findChild<ui::OrvanCardRow*>("microphoneRow")->titleView()->text(), "USB Headset");

    // A notice shows; an offer takes its place.
    stage().notice("The microphone is busy.");
    QApplication::processEvents();
    EXPECT_EQ(sheetView->findChild<ui::TextView*>("notice")->text(), "The microphone is busy.");
    stage().offerRecordOffline(RecordOfflineOffer{std::nullopt, RecordOfflineOffer::Reason::of(Kind::offline)});
    QApplication::processEvents();
    EXPECT_TRUE(sheetView->findChild<QWidget*>("offerCard"));
    EXPECT_TRUE(sheetView->findChild<QPushButton*>("offer:Record offline"));

    // Cancel closes it; an offline sheet has no translation row.
    QTest::mouseClick(sheetView->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    EXPECT_FALSE(navigation.overlay());
    EXPECT_FALSE(model->offerRecordOffline().get());
    navigation.setOverlay(MainNavigation::Overlay::newRecording(true));
    auto* offline = dynamic_cast<NewRecordingSheet*>(section.dialog());
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->findChild<ui::TextView*>("sheetTitle")->text(), "Record offline");
    EXPECT_FALSE(offline->findChild<QWidget*>("translationRow"));
}

// Opened, the sheet gives its title field the focus; Tab goes round the sheet's own controls, each with its ring.
TEST_F(NewRecordingSheetTest, TheSheetFocusesItsTitleAndTabShowsTheRingOnEachOfItsControls) {
    RecordingsSection section(screens, navigation);
    auto* sheet = openSheetIn(section);
    ASSERT_NE(sheet, nullptr);
    auto* title = sheet->findChild<QLineEdit*>("titleField");
    EXPECT_EQ(QApplication::focusWidget(), title);
    QStringList stops;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == title) break;
        const ui::FocusRing* ring = ui::FocusRing::shownIn(&section);
        const bool ringed = ring != nullptr && ring->target() == now;
        stops << (sheet->isAncestorOf(now) ? "" : "outside ") + QString(ringed ? "" : "no ring ") + now->objectName();
    }
    EXPECT_EQ(stops,
              (QStringList{"cancel", "startRecording", "tip", "close", "source:microphone", "source:meeting_audio",
                           "changeMicrophone", "language", "translationSwitch", "linkChat"}));
}

// Return on "Start recording" that ends in a refusal gives the button its focus back (disabled while the start
// ran, it had lost it), so that Return starts again; the notice's "Sign in again" asks for the sign-in.
TEST_F(NewRecordingSheetTest, ARefusedStartKeepsTheFocusOnStartAndShowsTheSignIn) {
    service.liveTranscription = true;
    signIn();
    stage().networkSatisfied(true);
    service.createStatus = 401;
    RecordingsSection section(screens, navigation);
    auto* sheet = openSheetIn(section);
    ASSERT_NE(sheet, nullptr);
    auto* start = sheet->findChild<QPushButton*>("startRecording");
    start->setFocus(Qt::TabFocusReason);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(QApplication::focusWidget(), start);
        QTest::keyClick(start, Qt::Key_Return);
        drain();
        QApplication::processEvents();
        EXPECT_EQ(service.count("POST /api/v1/recordings"), attempt);
        EXPECT_TRUE(start->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), start);
    }
    auto* signInButton = sheet->findChild<QPushButton*>("signInAgain");
    ASSERT_NE(signInButton, nullptr);
    EXPECT_TRUE(signInButton->isVisibleTo(sheet));
    QTest::mouseClick(signInButton, Qt::LeftButton);
    EXPECT_EQ(signInsAsked, 1);
}

// In a small window (the section beside the sidebar of an 800 x 600 one) the card narrows to the room it has and
// what does not fit scrolls: the title, the close button and Start recording are whole and within the section;
// in a large window the card keeps its width.
TEST_F(NewRecordingSheetTest, TheSheetReadsInASmallAndALargeWindow) {
    for (const QSize room : {QSize(559, 560), QSize(1359, 960)}) {
        SCOPED_TRACE(room.width());
        const bool large = room.width() > 1000;
        RecordingsSection section(screens, navigation);
        section.resize(room);
        section.show();
        navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
        auto* sheet = section.findChild<NewRecordingSheet*>("newRecordingSheet");
        ASSERT_NE(sheet, nullptr);
        QApplication::processEvents();
        const QRect card = sheet->card().translated(sheet->pos());
        EXPECT_EQ(card.width(), large ? NewRecordingSheet::kCardWidth : room.width() - 2 * NewRecordingSheet::kEdge);
        EXPECT_TRUE(section.rect().contains(card));
        auto* title = sheet->findChild<ui::TextView*>("sheetTitle");
        auto* start = sheet->findChild<QPushButton*>("startRecording");
        sheet->findChild<QScrollArea*>("sheetScroll")->ensureWidgetVisible(start);
        for (QWidget* part :
             {static_cast<QWidget*>(title), sheet->findChild<QWidget*>("close"), static_cast<QWidget*>(start)}) {
            const QRect at(part->mapTo(&section, QPoint()), part->size());
            EXPECT_TRUE(card.contains(at)) << part->objectName().toStdString();
        }
        for (QWidget* whole : {static_cast<QWidget*>(title), static_cast<QWidget*>(start)})
            EXPECT_GE(whole->width(), whole->sizeHint().width()) << whole->objectName().toStdString();
        navigation.setOverlay(std::nullopt);
    }
}

// The card is 640 wide and centred; its shadow is drawn by the sheet itself, darker under it than over it,
// and a click on the shadow closes the sheet as one on the dimmed page beside it does.
TEST_F(NewRecordingSheetTest, TheCardCastsItsShadowInsideTheSheet) {
    RecordingsSection section(screens, navigation);
    section.resize(1100, 900);
    section.show();
    navigation.setOverlay(MainNavigation::Overlay::newRecording(false));
    auto* sheet = section.findChild<NewRecordingSheet*>("newRecordingSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->card().width(), 640);
    const QRect card = sheet->card().translated(sheet->pos());
    EXPECT_NEAR(card.center().x(), section.rect().center().x(), 1);
    EXPECT_NEAR(card.center().y(), section.rect().center().y(), 1);
    const QImage image = section.grab().toImage();
    const auto grey = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    const int x = card.center().x();
    EXPECT_LT(grey(x, card.bottom() + 12), grey(x, card.top() - 12) - 10);
    EXPECT_LT(grey(x, card.bottom() + 12), grey(x, card.bottom() + 100));  // it fades out below
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->card().bottomLeft() + QPoint(200, 20));
    EXPECT_FALSE(navigation.overlay());
}

}  // namespace
}  // namespace orvan
