/*
 * Checks how Discover cards turn into text and how the built grid answers clicks. The first test
 * calls static helpers on hand-made cards, without widgets. The second loads the catalogue file
 * into a model whose requests all fail, builds a view over it, then clicks a tab and a card's
 * button. The model must finish loading before the view is built, and the view goes before the
 * model and the loop it refers to.
 */
#include "windows/discover/DiscoverView.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/OrvanAPIError.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/OrvanSegments.h"

namespace orvan {
namespace {

DiscoverModel::Card viewCard(std::vector<std::string> keys, std::optional<std::string> label,
                             std::optional<std::string> link) {
    DiscoverModel::Card c;
    c.id = "context";
    c.keys = std::move(keys);
    c.tryIt = {.label = std::move(label), .link = std::move(link), .where = std::nullopt};
    return c;
}

TEST(DiscoverViewTest, KeysTryTitlesAndSymbols) {
    // The ⌘Space entry stands for the launcher key and gives way to the one passed in, while
    // Ctrl+4 goes through as it is. With no launcher key the entry reads "None".
    EXPECT_EQ(DiscoverView::displayKeys(viewCard({"\u2318Space", "Ctrl+4"}, {}, {}), "Alt+Space"),
              (std::vector<std::string>{"Alt+Space", "Ctrl+4"}));
    EXPECT_EQ(DiscoverView::displayKeys(viewCard({"\u2318Space"}, {}, {}), std::nullopt),
              std::vector<std::string>{"None"});
    EXPECT_EQ(DiscoverView::keysAsText({"Ctrl+4", "Ctrl+Shift+Alt+V"}), "Ctrl+4 \u00b7 Ctrl+Shift+Alt+V");
    EXPECT_EQ(DiscoverView::keysAsText({"The Services menu"}), "The Services menu");
    EXPECT_EQ(DiscoverView::keysAsText({"Ctrl+4", "Ctrl+K"}), std::nullopt);
    // The link decides whether there is a title at all; a missing label, or one in backticks,
    // falls back to "Try it".
    EXPECT_EQ(DiscoverView::tryTitle(viewCard({}, std::nullopt, "orvan://chat/new")), "Try it");
    EXPECT_EQ(DiscoverView::tryTitle(viewCard({}, "`code`", "orvan://chat/new")), "Try it");
    EXPECT_EQ(DiscoverView::tryTitle(viewCard({}, "Open chat", "orvan://chat/new")), "Open chat");
    EXPECT_EQ(DiscoverView::tryTitle(viewCard({}, "Open chat", std::nullopt)), std::nullopt);
    EXPECT_EQ(DiscoverView::cardSymbol("files"), "folder");
    EXPECT_EQ(DiscoverView::cardSymbol("something new"), "sparkles");
}

TEST(DiscoverViewTest, TabsNarrowTheGridAndTryOpensTheCardsLink) {
    ManualClock clock;
    RunLoop loop(clock);
    auto defaults = UserDefaults::inMemory();
    DiscoverModel model(
        {.defaults = *defaults,
         .clock = clock,
         .main = loop,
         .request = [](std::string, std::string, std::optional<nlohmann::json>,
                       std::optional<std::string>) -> Task<Bytes> { throw OrvanAPIError::transport("offline"); },
         .catalogue = std::filesystem::path(std::getenv("ORVAN_SOURCE_DIR")) / "resources/discover.json",
         .production = false,
         .newKey = {}});
    auto loading = spawn(loop, model.loadCatalogue());
    loop.driveWhile([&] { return !loading.isDone(); });
    // With no cards the counts below would agree at zero and prove nothing.
    ASSERT_FALSE(model.cards().empty());
    std::vector<std::string> opened;
    {
        DiscoverView::Services services{.model = model, .launcherKeyChanged = nullptr, .loop = loop};
        services.launcherKey = [] { return std::optional<std::string>("Ctrl+Space"); };
        services.openLink = [&](const std::string& link) { opened.push_back(link); };
        DiscoverView view(std::move(services));
        // The view is never shown, so isVisible() would be false for each card; isVisibleTo asks
        // whether a card would show if the view did.
        const auto cardsShown = [&] {
            int n = 0;
            for (QWidget* w : view.findChildren<QWidget*>())
                if (w->objectName().startsWith("card:") && w->isVisibleTo(&view)) ++n;
            return n;
        };
        EXPECT_EQ(cardsShown(), int(model.cards().size()));

        const std::string other = model.tabs().size() > 1 ? model.tabs()[1] : "All";
        QTest::mouseClick(view.findChild<QWidget*>(QString::fromStdString("segment:" + other)), Qt::LeftButton);
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletes alone, so they are sent by hand; widgets already
        // given up could otherwise still be found and counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view.tab(), other);
        EXPECT_EQ(cardsShown(), int(model.cardsInTab(other).size()));

        auto* context = view.findChild<QWidget*>("card:context");
        ASSERT_NE(context, nullptr);
        auto* tryIt = context->findChild<QPushButton*>("try");
        ASSERT_NE(tryIt, nullptr);
        QTest::mouseClick(tryIt, Qt::LeftButton);
        // Comparing the whole list also proves that the link was opened just once.
        EXPECT_EQ(opened, std::vector<std::string>{"orvan://chat/new"});
    }
    // Runs what is still queued while the model, defaults and clock exist.
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan
