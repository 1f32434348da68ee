#include "canvas/model/CanvasModel.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

using nlohmann::json;

class CanvasModelTest : public ::testing::Test {
protected:
    std::shared_ptr<CanvasModel::Services> services() {
        auto s = std::make_shared<CanvasModel::Services>();
        s->loop = &loop;
        s->defaults = defaults.get();
        return s;
    }
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
};

TEST_F(CanvasModelTest, StartsFromTheWindowsRouteThenTheSavedOneThenHome) {
    EXPECT_EQ(CanvasModel(std::nullopt, services()).route(), (json{{"view", "home"}, {"tab", "library"}}));
    const std::string saved = R"({"view":"canvas","canvasId":"c1"})";
    defaults->set("orvan.canvas.route.v1", Bytes(saved.begin(), saved.end()));
    EXPECT_EQ(CanvasModel(std::nullopt, services()).canvasID(), "c1");
    EXPECT_EQ(CanvasModel(std::string(R"({"view":"canvas","canvasId":"c2"})"), services()).canvasID(), "c2");
    // A window's route that does not read keeps the library home, not the saved route.
    EXPECT_EQ(CanvasModel(std::string("{nope"), services()).route(), (json{{"view", "home"}, {"tab", "library"}}));
    EXPECT_EQ(CanvasModel(std::string(R"({"tab":"x"})"), services()).canvasID(), std::nullopt);
}

TEST_F(CanvasModelTest, ShowingARouteSavesItAndAReaderHidesTheCanvas) {
    CanvasModel model(std::nullopt, services());
    int changes = 0;
    auto watching = model.changes().observe([&] { ++changes; });
    model.showCanvas({{"view", "canvas"}, {"canvasId", "c3"}});
    EXPECT_EQ(model.canvasID(), "c3");
    EXPECT_EQ(CanvasModel(std::nullopt, services()).canvasID(), "c3");  // the next window starts there
    model.showReader("published-page", std::nullopt);
    EXPECT_EQ(model.canvasID(), std::nullopt);
    EXPECT_EQ(model.reader(), "published-page");
    EXPECT_EQ(changes, 2);
}

TEST_F(CanvasModelTest, WithoutThePageFilesTheSectionSaysSo) {
    CanvasModel model(std::nullopt, services());
    EXPECT_EQ(model.ensureView(), nullptr);
    EXPECT_EQ(model.failure(), CanvasModel::missingText);
}

}  // namespace
}  // namespace orvan
