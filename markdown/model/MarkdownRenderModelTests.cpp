#include "markdown/model/MarkdownRenderModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/async/Clock.h"

namespace orvan {
namespace {

// The main loop and a parser "thread" that the test drives by hand, so each parse happens when the test says.
class RenderModelTest : public ::testing::Test {
protected:
    RenderModelTest() {
        RunLoop::main();  // this thread is the main thread
    }

    std::unique_ptr<MarkdownRenderModel> makeModel() {
        MarkdownRenderModel::Options options;
        options.loop = &loop;
        options.parser = &parser;
        options.parse = [this](const std::string& text, const MarkdownTree* previous) {
            parsed.push_back(text);
            return MarkdownParser::parse(text, previous);
        };
        auto model = std::make_unique<MarkdownRenderModel>(std::move(options));
        subscription = model->changes().observe([this] { ++published; });
        return model;
    }

    // Lets the parse that is waiting run and hands its result back to the main loop.
    void finishParse() {
        parser.runUntilIdle();
        loop.runUntilIdle();
    }

    static std::string textOf(const MarkdownRenderModel& model) {
        std::string all;
        for (const MarkdownRun& run : model.content()->runs()) all += run.text;
        return all;
    }

    ManualClock clock;
    RunLoop loop{clock};
    RunLoop parser{clock};
    std::vector<std::string> parsed;
    int published = 0;
    Observable::Subscription subscription;
};

TEST_F(RenderModelTest, FirstTextIsParsedOnceOffTheLoop) {
    auto model = makeModel();
    model->update("hello");
    loop.runUntilIdle();
    EXPECT_TRUE(model->content()->empty());  // nothing until the parse returns
    EXPECT_TRUE(parsed.empty());
    finishParse();
    EXPECT_EQ(parsed, std::vector<std::string>{"hello"});
    EXPECT_EQ(textOf(*model), "hello");
    EXPECT_EQ(model->renderedSource(), "hello");
    EXPECT_FALSE(model->looping());
    loop.advance(seconds(1));
    EXPECT_EQ(parsed.size(), 1u);
}

// A text handed in to an idle model goes to the parser at once, before the main loop turns; the tree is published
// on the loop. A model stopped before its loop's first pass publishes nothing.
TEST_F(RenderModelTest, AParseStartsWithTheTextAndIsPublishedOnTheLoop) {
    auto model = makeModel();
    model->update("hello");
    parser.runUntilIdle();
    EXPECT_EQ(parsed, std::vector<std::string>{"hello"});
    EXPECT_EQ(published, 0);
    loop.runUntilIdle();
    EXPECT_EQ(textOf(*model), "hello");
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(model->looping());

    model->update("hello there");
    model->stop();
    finishParse();
    EXPECT_EQ(textOf(*model), "hello");
    EXPECT_EQ(published, 1);
}

TEST_F(RenderModelTest, VersionsInBetweenAreSkipped) {
    auto model = makeModel();
    model->update("a");
    loop.runUntilIdle();
    model->update("a b");  // arrives while the first parse is in flight
    model->update("a b c");
    finishParse();
    EXPECT_EQ(textOf(*model), "a");  // the first parse is still a prefix of the text: shown
    loop.advance(seconds(0.05));
    parser.runUntilIdle();
    EXPECT_EQ(parsed.size(), 1u);  // waits 0.1 s before the next
    loop.advance(seconds(0.05));
    finishParse();
    EXPECT_EQ(parsed, (std::vector<std::string>{"a", "a b c"}));
    EXPECT_EQ(textOf(*model), "a b c");
    EXPECT_FALSE(model->looping());
}

// Showing a tree that costs the main thread more than 1/190 of a second holds the next parse back 19 times that
// long, also the parse of a text that comes once the loop has caught up: a growing answer that is slow to show
// takes at most a twentieth of the main thread.
TEST_F(RenderModelTest, ATreeSlowToShowHoldsTheNextParseBack) {
    double processor = 0;
    MarkdownRenderModel::Options options;
    options.loop = &loop;
    options.parser = &parser;
    options.processorTime = [&processor] { return processor; };
    MarkdownRenderModel model(std::move(options));
    double showing = 0.05;
    auto shown = model.changes().observe([&] { processor += showing; });
    model.update("a");
    loop.runUntilIdle();
    model.update("a b");  // while "a" is parsed, as a streamed answer's deltas come
    finishParse();
    EXPECT_EQ(model.renderedSource(), "a");
    loop.advance(seconds(0.94));
    finishParse();
    EXPECT_EQ(model.renderedSource(), "a");  // 19 × 0.05 s
    loop.advance(seconds(0.02));
    finishParse();
    EXPECT_EQ(model.renderedSource(), "a b");
    EXPECT_FALSE(model.looping());
    // Caught up, and still held.
    showing = 0.001;
    model.update("a b c");
    finishParse();
    loop.advance(seconds(0.94));
    finishParse();
    EXPECT_EQ(model.renderedSource(), "a b");
    loop.advance(seconds(0.02));
    finishParse();
    EXPECT_EQ(model.renderedSource(), "a b c");
    // Quick to show again: the next text is parsed at once.
    model.update("a b c d");
    finishParse();
    EXPECT_EQ(model.renderedSource(), "a b c d");
}

TEST_F(RenderModelTest, ReplacedTextClearsAtOnceAndStaleTreesAreDropped) {
    auto model = makeModel();
    model->update("first answer");
    loop.runUntilIdle();
    finishParse();
    ASSERT_EQ(textOf(*model), "first answer");

    model->update("second");  // not an extension: cleared now
    EXPECT_TRUE(model->content()->empty());
    EXPECT_EQ(model->renderedSource(), "");
    loop.runUntilIdle();
    model->update("third");  // replaced while "second" is parsed
    finishParse();
    EXPECT_TRUE(model->content()->empty());  // the stale tree is not published
    loop.advance(seconds(0.1));
    finishParse();
    EXPECT_EQ(textOf(*model), "third");
}

TEST_F(RenderModelTest, StopDropsTheParseInFlight) {
    auto model = makeModel();
    model->update("text");
    loop.runUntilIdle();
    model->stop();
    EXPECT_FALSE(model->looping());
    finishParse();
    EXPECT_TRUE(model->content()->empty());
    EXPECT_EQ(published, 0);
    model->update("text");  // a new loop under the new generation publishes
    loop.runUntilIdle();
    finishParse();
    EXPECT_EQ(textOf(*model), "text");
}

TEST_F(RenderModelTest, SameTextWhileIdleParsesAgainAndPublishesAnEqualTree) {
    auto model = makeModel();
    model->update("same");
    loop.runUntilIdle();
    finishParse();
    const auto before = model->content();
    model->update("same");
    loop.runUntilIdle();
    finishParse();
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(*model->content(), *before);
}

TEST_F(RenderModelTest, AModelThatIsGoneEndsItsLoop) {
    auto model = makeModel();
    model->update("a");
    loop.runUntilIdle();
    model.reset();
    finishParse();
    loop.advance(seconds(1));
    parser.runUntilIdle();
    EXPECT_LE(parsed.size(), 1u);
}

}  // namespace
}  // namespace orvan
