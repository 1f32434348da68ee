#include "launcher/chat/LauncherChatPickup.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <filesystem>

#include "base/Files.h"
#include "base/Text.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/chat/testdata/FakeChatModel.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/BlockingWorkOnLoop.h"

namespace orvan {
namespace {

using testing::FakeChatModel;

const TimePoint kTaken = TimePoint(std::chrono::seconds(1'800'000'000));

PickupSnapshot selected(std::string text, std::optional<std::string> app = "Notes", std::string appID = "org.notes") {
    return {
        .selectedText = std::move(text),
        .pickup =
            CapturePickup{.fromSelection = true, .seenAt = kTaken, .app = std::move(app), .appID = std::move(appID)},
        .takenAt = kTaken};
}

PickupSnapshot copiedImage(std::int64_t change, Bytes data = Bytes{1, 2, 3}) {
    return {.image = ImagePayload{std::move(data), "image/png"},
            .pickup = CapturePickup{.seenAt = kTaken, .clipboardChange = change, .app = "Paint"},
            .takenAt = kTaken};
}

class LauncherChatPickupTest : public ::testing::Test {
protected:
    ManualClock clock;
    RunLoop loop{clock};
    orvan::testing::BlockingWorkOnLoop work{loop};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<FakeChatModel> model = std::make_shared<FakeChatModel>();
    std::vector<Bytes> imagesRead;
    std::shared_ptr<LauncherChatPickup> pickup = LauncherChatPickup::create(
        {.main = &loop,
         .work = &work,
         .defaults = defaults.get(),
         .locale = "en_US",
         .loadImage = [this](const Bytes& data) -> std::optional<PickupImage> {
             imagesRead.push_back(data);
             if (data.empty()) return std::nullopt;
             ChatAttachment attachment("Clipboard.png", data, std::nullopt, data, std::string("image/jpeg"));
             return PickupImage{attachment, std::make_shared<const PickupThumbnail>(PickupThumbnail{2, 2, {}})};
         }});

    void refresh(const PickupSnapshot& snapshot) { pickup->refresh(snapshot, model); }
};

TEST_F(LauncherChatPickupTest, SelectionBecomesOneChipAndStaysUntouchedOnTheSameContext) {
    refresh(selected("hello world, " + std::string(1221, 'x')));
    const auto chip = pickup->chip(*model);
    ASSERT_TRUE(chip.has_value());
    EXPECT_EQ(chip->kind, LauncherPickup::Kind::selection);
    EXPECT_EQ(chip->title, "Selected 1,234 chars");
    EXPECT_EQ(chip->app, "Notes");
    ASSERT_EQ(model->composed.size(), 1u);
    EXPECT_EQ(model->composed[0].name, "Selection from Notes.txt");
    EXPECT_EQ(chip->attachment.id, model->composed[0].id);

    refresh(selected("hello world, " + std::string(1221, 'x')));
    ASSERT_EQ(model->composed.size(), 1u);
    EXPECT_EQ(pickup->chip(*model)->attachment.id, chip->attachment.id);
}

TEST_F(LauncherChatPickupTest, LongSelectionIsCutButCountedWholeAndANamelessAppIsTheApp) {
    refresh(selected(std::string(250'000, 'a'), std::nullopt));
    EXPECT_EQ(pickup->chip(*model)->title, "Selected 250,000 chars");
    ASSERT_EQ(model->composed.size(), 1u);
    EXPECT_EQ(model->composed[0].text->size(), 200'000u);
    EXPECT_EQ(model->composed[0].name, "Selection from the app.txt");
}

TEST_F(LauncherChatPickupTest, BrokenUTF8IsRepairedBeforeItIsAttached) {
    refresh(selected("caf\xC3 ok"));
    ASSERT_EQ(model->composed.size(), 1u);
    EXPECT_TRUE(text::isValidUTF8(*model->composed[0].text));
}

TEST_F(LauncherChatPickupTest, SentOrDismissedContextIsNeverPickedUpAgain) {
    refresh(selected("the words"));
    model->send();
    pickup->noteSent(*model);
    EXPECT_FALSE(pickup->currentChip().has_value());
    EXPECT_EQ(pickup->rules().consumed.size(), 1u);

    model->newChat();
    refresh(selected("the words"));
    EXPECT_TRUE(model->composed.empty());

    // The same text in another app is other context.
    refresh(selected("the words", "Editor", "org.editor"));
    ASSERT_TRUE(pickup->chip(*model).has_value());

    pickup->dismiss(*model);
    EXPECT_TRUE(model->composed.empty());
    EXPECT_FALSE(pickup->currentChip().has_value());
    refresh(selected("the words", "Editor", "org.editor"));
    EXPECT_TRUE(model->composed.empty());
}

TEST_F(LauncherChatPickupTest, ARefusedSendKeepsTheChip) {
    refresh(selected("the words"));
    pickup->noteSent(*model);  // the model did not take the message: the file is still there
    EXPECT_TRUE(pickup->chip(*model).has_value());
    EXPECT_TRUE(pickup->rules().consumed.empty());
}

TEST_F(LauncherChatPickupTest, OnlyAFreshChatWithoutOtherFilesGetsAChip) {
    model->session = true;
    refresh(selected("text"));
    EXPECT_TRUE(model->composed.empty());

    model->session = false;
    model->blank = false;
    refresh(selected("text"));
    EXPECT_TRUE(model->composed.empty());

    model->blank = true;
    model->attachSelection("mine", "Mine.txt");  // a file the user attached by hand
    refresh(selected("text"));
    EXPECT_EQ(model->composed.size(), 1u);
    EXPECT_FALSE(pickup->currentChip().has_value());
}

TEST_F(LauncherChatPickupTest, ANewCaptureReplacesTheChipEvenBesideOtherFiles) {
    refresh(selected("first"));
    const UUID first = pickup->chip(*model)->attachment.id;
    model->attachSelection("mine", "Mine.txt");
    refresh(selected("second"));
    ASSERT_EQ(model->composed.size(), 2u);
    EXPECT_EQ(model->composed[0].name, "Mine.txt");
    EXPECT_NE(pickup->chip(*model)->attachment.id, first);
    EXPECT_EQ(*model->composed[1].text, "second");
    EXPECT_TRUE(pickup->rules().consumed.empty());  // the replaced context was not used
}

TEST_F(LauncherChatPickupTest, AChipWhoseFileLeftByAnotherRoadComesBackUnconsumed) {
    refresh(selected("words"));
    model->composed.clear();
    EXPECT_FALSE(pickup->chip(*model).has_value());
    refresh(selected("words"));
    ASSERT_TRUE(pickup->chip(*model).has_value());
    EXPECT_EQ(model->composed.size(), 1u);
}

TEST_F(LauncherChatPickupTest, ChoosingElsewhereKeepsPickupOffUntilTheNextChat) {
    refresh(selected("words"));
    pickup->markChoseElsewhere(*model);
    EXPECT_TRUE(model->composed.empty());
    refresh(selected("other words"));
    EXPECT_TRUE(model->composed.empty());

    model->newChat();
    refresh(selected("other words"));
    EXPECT_EQ(model->composed.size(), 1u);
}

TEST_F(LauncherChatPickupTest, ARefusedAttachmentLetsALaterRefreshTryAgain) {
    model->running = true;
    model->blank = true;  // the model refuses attachments while a turn runs
    refresh(selected("words"));
    EXPECT_FALSE(pickup->rules().attached.has_value());
    model->running = false;
    refresh(selected("words"));
    EXPECT_TRUE(pickup->chip(*model).has_value());
}

TEST_F(LauncherChatPickupTest, SwitchedOffSourcesAreNotPickedUp) {
    defaults->set("orvan.integrations.selection", false);
    refresh(selected("words"));
    EXPECT_TRUE(model->composed.empty());
    defaults->set("orvan.integrations.selection", std::string("yes"));  // not a Boolean: the default holds
    refresh(selected("words"));
    EXPECT_EQ(model->composed.size(), 1u);
}

TEST_F(LauncherChatPickupTest, AnImageIsReadOffTheMainThreadThenShown) {
    refresh(copiedImage(7));
    EXPECT_TRUE(pickup->isReading());
    EXPECT_FALSE(pickup->currentChip().has_value());
    loop.runUntilIdle();
    EXPECT_FALSE(pickup->isReading());
    const auto chip = pickup->chip(*model);
    ASSERT_TRUE(chip.has_value());
    EXPECT_EQ(chip->kind, LauncherPickup::Kind::copiedImage);
    EXPECT_EQ(chip->title, "Copied image");
    EXPECT_EQ(chip->app, "Paint");
    ASSERT_NE(chip->thumbnail, nullptr);
    EXPECT_EQ(model->composed.size(), 1u);

    // A screen area is named so, whatever its app.
    model->newChat();
    auto area = copiedImage(8, Bytes{9});
    area.screenArea = true;
    refresh(area);
    loop.runUntilIdle();
    EXPECT_EQ(pickup->chip(*model)->title, "Screen area");
}

TEST_F(LauncherChatPickupTest, AReadThatFinishesAfterTheChatChangedIsDropped) {
    refresh(copiedImage(7));
    model->newChat();  // another generation
    loop.runUntilIdle();
    EXPECT_TRUE(model->composed.empty());
    EXPECT_FALSE(pickup->rules().attached.has_value());

    // A failed read leaves nothing either, and the same copy may be tried again.
    refresh(copiedImage(9, Bytes{}));
    loop.runUntilIdle();
    EXPECT_TRUE(model->composed.empty());
    EXPECT_FALSE(pickup->rules().attached.has_value());
}

TEST_F(LauncherChatPickupTest, TheLatestReadWins) {
    refresh(copiedImage(7, Bytes{7}));
    refresh(copiedImage(8, Bytes{8}));
    loop.runUntilIdle();
    ASSERT_EQ(model->composed.size(), 1u);
    EXPECT_EQ(model->composed[0].image, Bytes{8});
}

TEST_F(LauncherChatPickupTest, AReadDoesNotKeepThePickupOrTheModelAlive) {
    refresh(copiedImage(7));
    std::weak_ptr<FakeChatModel> weakModel = model;
    model.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(weakModel.expired());
}

Bytes pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40, 128));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(out.begin(), out.end());
}

TEST(PickupImage, ReadsAnImageIntoAnAttachmentWithAThumbnailAndLeavesNoFolder) {
    TemporaryDirectory root;
    const auto image = loadImageAttachment(pngOf(640, 320), root.path());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->attachment.name, "Clipboard.png");
    EXPECT_EQ(image->attachment.mime, "image/jpeg");
    ASSERT_TRUE(image->attachment.image.has_value());
    EXPECT_LE(image->attachment.image->size(), 2u * 1024 * 1024);
    ASSERT_NE(image->thumbnail, nullptr);
    EXPECT_EQ(image->thumbnail->width, 64);
    EXPECT_EQ(image->thumbnail->height, 32);
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

TEST(PickupImage, BadOrExtremeImagesFailOrShrinkAndLeaveNoFolder) {
    TemporaryDirectory root;
    EXPECT_FALSE(loadImageAttachment(Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'}, root.path()).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));

    const auto wide = loadImageAttachment(pngOf(100'000, 2), root.path());
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->thumbnail->width, 64);
    EXPECT_EQ(wide->thumbnail->height, 1);
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));

    EXPECT_FALSE(loadImageAttachment(pngOf(1, 1), root.path() / "missing").has_value());

    // An SVG that names a picture on this computer is no image: its pixels would go out with the chat.
    TemporaryDirectory elsewhere;
    const auto local = elsewhere.path() / "local.png";
    writeFileAtomic(local, pngOf(4, 3));
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                            R"(width="4" height="3"><image xlink:href=")" +
                            local.string() + R"(" width="4" height="3"/></svg>)";
    EXPECT_FALSE(loadImageAttachment(toBytes(svg), root.path()).has_value());
    writeFileAtomic(elsewhere.path() / "named.png", svg);
    EXPECT_FALSE(readChatImage(elsewhere.path() / "named.png").has_value());
    EXPECT_TRUE(readChatImage(local).has_value());
}

}  // namespace
}  // namespace orvan
