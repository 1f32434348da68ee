// The transcript views offscreen: passages, the list's rows and following, and the live pane.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/screens/DashedNote.h"
#include "recordings/screens/LiveTranscriptPane.h"
#include "recordings/screens/PassageView.h"
#include "recordings/screens/RecordingsScreens.h"
#include "recordings/screens/TranscriptList.h"
#include "tests/support/ui/PaintLog.h"
#include "ui/design/LazyList.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/SelectableText.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

ServerSegment viewedSegment(std::optional<std::string> speaker, std::string text, double start = 0) {
    ServerSegment s;
    s.id = UUID::random();
    s.speaker = std::move(speaker);
    s.text = std::move(text);
    s.startSeconds = start;
    return s;
}

QStringList actionTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions()) texts << a->text();
    return texts;
}

class TranscriptViewsTest : public testing::ControllerTest {
protected:
    TranscriptViewsTest() {
        screens.shown = model;
        screens.capture = model;
        screens.operations = model;
        screens.facts = model;
        screens.main = &loop;
        screens.copyText = [this](const std::string& text) { copied.push_back(text); };
        screens.play = [this](const RecordingManifest& m, double at) { played.emplace_back(m.id, at); };
        ui::MotionSettings::setAppReduceMotion(true);
    }
    ~TranscriptViewsTest() override { ui::MotionSettings::setAppReduceMotion(false); }

    RecordingsScreens screens;
    std::vector<std::string> copied;
    std::vector<std::pair<UUID, double>> played;
};

TEST_F(TranscriptViewsTest, PassageShowsAndActs) {
    const UUID server = UUID::random();
    RecordingManifest here;
    here.id = UUID::random();
    here.serverRecordingID = server;
    here.capture = CaptureState::stopped;
    here.ranges.push_back(AudioRange{});
    stage().recordings({here});
    ServerSegment s = viewedSegment("Bo", " Hello there\n", 65);
    s.speakerBinding = "spk_2";
    s.translations = std::vector<ServerTranslation>{{"fr", "Bonjour"}};
    PassageView passage(screens, s, {"Ana", "Bo"}, true, server);
    passage.resize(600, 100);
    passage.show();
    EXPECT_EQ(passage.findChild<ui::TextView*>("speaker")->text(), "Bo");
    EXPECT_EQ(passage.findChild<ui::TextView*>("time")->text(), "1:05");
    EXPECT_EQ(passage.findChild<ui::SelectableText*>("passageText")->text(), "Hello there\n");
    EXPECT_TRUE(passage.findChild<QWidget*>("translation")->isVisible());
    EXPECT_EQ(passage.findChild<ui::TextView*>("translationHeader")->text(), "FRENCH \u00b7 TRANSLATION");
    // A wrapped passage leaves 4 points between its lines, its translation 3.
    for (const auto& [name, extra] : {std::pair{"passageText", 4.0}, std::pair{"translationText", 3.0}}) {
        auto* text = passage.findChild<ui::SelectableText*>(name);
        text->setText(QString("word ").repeated(80));
        text->resize(300, text->heightForWidth(300));
        const std::vector<double> tops = text->lineTops();
        ASSERT_GE(tops.size(), 2u) << name;
        EXPECT_DOUBLE_EQ(tops[1] - tops[0], QFontMetricsF(text->font()).lineSpacing() + extra) << name;
    }
    passage.set(s, {"Ana", "Bo"}, false);
    EXPECT_FALSE(passage.findChild<QWidget*>("translation")->isVisible());

    std::unique_ptr<QMenu> menu(passage.makeMenu());
    EXPECT_EQ(actionTexts(*menu), (QStringList{"Play 1:05", "Copy", "Rename speaker\u2026"}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(played, (std::vector<std::pair<UUID, double>>{{here.id, 65}}));
    menu->actions()[1]->trigger();
    EXPECT_EQ(copied, std::vector<std::string>{"Hello there\n"});

    // The rename alert opens without a nested loop and is filled with the speaker's name.
    passage.askForSpeakerName();
    ASSERT_NE(passage.renameAlert(), nullptr);
    EXPECT_TRUE(passage.renameAlert()->isVisible());
    EXPECT_EQ(passage.renameAlert()->findChild<QLineEdit*>("speakerName")->text(), "Bo");
    QTest::mouseClick(passage.renameAlert()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QApplication::processEvents();

    // Without a recording on the service (the live pane) the menu offers Copy alone.
    PassageView live(screens, s, {}, true, std::nullopt);
    std::unique_ptr<QMenu> liveMenu(live.makeMenu());
    EXPECT_EQ(actionTexts(*liveMenu), QStringList{"Copy"});
}

// The rename alert is a window of its own: it draws in its parent window's appearance, its text readable on
// its fill in both.
TEST_F(TranscriptViewsTest, RenameAlertTakesItsWindowsAppearance) {
    const UUID server = UUID::random();
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        QWidget window;
        ui::setAppearance(&window, appearance);
        auto* passage = new PassageView(screens, viewedSegment("Bo", "Hello"), {"Bo"}, false, server, &window);
        window.resize(600, 100);
        window.show();
        passage->askForSpeakerName();
        QDialog* alert = passage->renameAlert();
        ASSERT_NE(alert, nullptr);
        const QImage picture = alert->grab().toImage();
        const QColor fill = picture.pixelColor(4, 4);
        const QColor panel = ui::color(OrvanColor::panel, appearance);
        EXPECT_NEAR(fill.red(), panel.red(), 2);
        EXPECT_NEAR(fill.green(), panel.green(), 2);
        EXPECT_NEAR(fill.blue(), panel.blue(), 2);
        // The title and Cancel draw in the primary text colour of the alert's appearance.
        EXPECT_GE(ui::contrastRatio(ui::color(OrvanColor::textPrimary, alert), fill), 4.5);
        const QPalette field = alert->findChild<QLineEdit*>("speakerName")->palette();
        EXPECT_GE(ui::contrastRatio(field.color(QPalette::Text), field.color(QPalette::Base)), 4.5);
        alert->reject();
        QApplication::processEvents();
    }
}

TEST_F(TranscriptViewsTest, ListKeepsRowsAndFollowsTheNewest) {
    TranscriptList list(screens, {.follow = true, .live = true});
    list.resize(600, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));  // a draft waits while the list cannot be seen
    list.setWindow(nullptr);  // the first value: no scroll
    EXPECT_EQ(list.scrollRequests(), 0);
    EXPECT_TRUE(list.keys().empty());

    TranscriptWindow w;
    list.setWindow(&w);  // a window with no passages is a change: a request without a target
    EXPECT_EQ(list.scrollRequests(), 1);
    EXPECT_EQ(list.lastScrollTarget(), std::nullopt);

    w.segments = {viewedSegment("Ana", "One"), viewedSegment(std::nullopt, "Two")};
    list.setWindow(&w);
    EXPECT_EQ(list.lastScrollTarget(), w.segments.back().id.uppercase());
    QWidget* first = list.rows()->row(w.segments[0].id.uppercase());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.speakerOrder(), std::vector<std::string>{"Ana"});

    // A passage arrives while a draft shows: the draft is the target; the first row's widget is kept.
    w.segments.push_back(viewedSegment("Bo", "Three"));
    w.live = ServerLiveDraft{.status = "live", .hypothesis = {{"and so", 0, 1}}};
    list.setWindow(&w);
    EXPECT_EQ(list.lastScrollTarget(), "draft");
    EXPECT_TRUE(list.draftRow()->isVisible());
    EXPECT_EQ(list.keys().size(), w.segments.size());
    EXPECT_EQ(list.rows()->row(w.segments[0].id.uppercase()), first);
    // Only the draft grows: no scroll.
    w.live->hypothesis.push_back({" on", 1, 2});
    list.setWindow(&w);
    EXPECT_EQ(list.scrollRequests(), 3);
    EXPECT_EQ(list.draftRow()->findChild<ui::TextView*>("draftText")->text(), "and so on");
    // A passage goes: a scroll to what is newest now.
    w.segments.pop_back();
    w.live.reset();
    list.setWindow(&w);
    EXPECT_EQ(list.scrollRequests(), 4);
    EXPECT_EQ(list.lastScrollTarget(), w.segments.back().id.uppercase());

    // Not live: no draft line, nor is the draft ever the target; not following: no scroll.
    TranscriptList finished(screens, {.follow = false, .live = false});
    finished.show();
    w.live = ServerLiveDraft{.status = "live", .hypothesis = {{"x", 0, 1}}};
    finished.setWindow(&w);
    w.segments.push_back(viewedSegment("Cy", "Four"));
    finished.setWindow(&w);
    EXPECT_EQ(finished.scrollRequests(), 0);
    EXPECT_FALSE(finished.draftRow()->isVisible());
}

// While the list cannot be seen (its window minimised) a growing draft is not laid out again; restored, the
// draft is the newest, its row as tall as its lines and followed to the end, at its first paint.
TEST_F(TranscriptViewsTest, ADraftWaitsWhileTheListCannotBeSeenAndIsNewestAtItsFirstPaint) {
    TranscriptList list(screens, {.follow = true, .live = true});
    list.resize(600, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    TranscriptWindow w;
    for (int i = 0; i < 12; ++i) w.segments.push_back(viewedSegment("Ana", "Passage " + std::to_string(i)));
    w.live = ServerLiveDraft{.status = "live", .hypothesis = {{"so", 0, 1}}};
    list.setWindow(nullptr);
    list.setWindow(&w);
    QApplication::processEvents();
    auto* draft = list.draftRow()->findChild<ui::TextView*>("draftText");
    ASSERT_EQ(draft->text(), "so");

    list.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    testing::PaintLog paints;
    QString words = "so";
    for (int i = 0; i < 40; ++i) {
        w.live->hypothesis.push_back({" then we carry on", 1.0 + i, 2.0 + i});
        words += " then we carry on";
        list.setWindow(&w);
        QApplication::processEvents();
    }
    EXPECT_EQ(draft->text(), "so");
    EXPECT_EQ(paints.paints(), 0u);

    QWidget* viewport = list.scrollArea()->viewport();
    testing::FirstPaint<std::pair<QString, bool>> restored(*draft, [&] {
        const int bottom = draft->mapTo(viewport, QPoint(0, draft->height())).y();
        return std::pair(draft->text(), draft->height() == draft->heightForWidth(draft->width()) &&
                                             bottom <= viewport->height());
    });
    list.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    ASSERT_TRUE(restored.value);
    EXPECT_EQ(restored.value->first, words);
    EXPECT_TRUE(restored.value->second) << "the draft's row is laid out and followed before it is drawn";
}

TEST_F(TranscriptViewsTest, ScrollingAwayStopsFollowingAndTheEndTakesItUpAgain) {
    TranscriptList list(screens, {.follow = true, .live = true});
    list.resize(600, 300);
    list.show();
    TranscriptWindow w;
    for (int i = 0; i < 40; ++i) w.segments.push_back(viewedSegment("Ana", "Passage " + std::to_string(i)));
    list.setWindow(nullptr);
    list.setWindow(&w);
    std::vector<bool> heard;
    list.onFollowChanged([&](bool following) { heard.push_back(following); });
    QScrollBar* bar = list.scrollArea()->verticalScrollBar();
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), bar->maximum() - 14);  // the newest passage's bottom at the view's, its padding under

    // The person scrolls up: following stops, and a new passage leaves the view where it is.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QApplication::processEvents();
    EXPECT_FALSE(list.follows());
    EXPECT_EQ(heard, std::vector<bool>{false});
    const int at = bar->value();
    w.segments.push_back(viewedSegment("Bo", "Later"));
    list.setWindow(&w);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), at);
    // Back at the end, it follows again; the list's own scroll to a passage is nobody's and changes nothing.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    EXPECT_TRUE(list.follows());
    w.segments.push_back(viewedSegment("Cy", "Latest"));
    list.setWindow(&w);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum() - 14);
    EXPECT_TRUE(list.follows());
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(TranscriptViewsTest, PaneShowsItsModelsLookAndFollowsLive) {
    RecordingManifest offline;
    offline.id = UUID::random();
    offline.recordedOffline = true;
    LiveTranscriptPane offlinePane(screens, offline);
    offlinePane.show();
    EXPECT_TRUE(offlinePane.findChild<QWidget*>("offlineNote")->isVisible());
    EXPECT_FALSE(offlinePane.findChild<QWidget*>("transcriptList")->isVisible());

    RecordingManifest live;
    live.id = UUID::random();
    live.liveCapture = true;
    LiveTranscriptPane pane(screens, live);
    pane.show();
    auto* note = pane.findChild<DashedNote*>("waitingNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "recorder.line.recording.starting");
    EXPECT_FALSE(pane.findChild<QWidget*>("speakersSoFar")->isVisible());
    EXPECT_FALSE(pane.findChild<QWidget*>("showTranslation")->isVisible());

    // "Follow live" shows once the person scrolled away from the newest passage, and brings the list back.
    auto* followButton = pane.findChild<QPushButton*>("followLive");
    ASSERT_NE(followButton, nullptr);
    EXPECT_FALSE(followButton->isVisible());
    TranscriptWindow many;
    for (int i = 0; i < 40; ++i) many.segments.push_back(viewedSegment("Ana", "Passage " + std::to_string(i)));
    pane.resize(600, 400);
    pane.list()->setWindow(&many);
    pane.list()->scrollToNewest();
    QApplication::processEvents();
    pane.list()->scrollArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QApplication::processEvents();
    EXPECT_FALSE(pane.followsLive());
    EXPECT_TRUE(followButton->isVisible());
    QTest::mouseClick(followButton, Qt::LeftButton);
    EXPECT_TRUE(pane.followsLive());
    EXPECT_TRUE(pane.list()->follows());
    EXPECT_FALSE(followButton->isVisible());

    // On screen, the pane follows the recording's feed from the service id's arrival; hidden, it stops.
    live.serverRecordingID = UUID::random();
    pane.setRecording(live);
    EXPECT_TRUE(pane.following());
    pane.hide();
    EXPECT_FALSE(pane.following());
}

}  // namespace
}  // namespace orvan
