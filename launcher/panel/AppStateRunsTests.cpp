/*
 * Drives the launcher's run engine against a scripted gateway, and checks the request building and
 * prompt rewriting it relies on. A typical run test starts an action, drains the loop until the
 * run waits on its stream, then feeds pieces or a failure through the kept continuation and reads
 * the published state. The clock moves only when a test advances it, so publish ticks fall at
 * known moments. The fixture counts changes of the shown text, which lets tests check how often
 * the engine publishes as well as what it publishes.
 */
#include <gtest/gtest.h>

#include "launcher/foundation/LLMError.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/panel/ActionRequest.h"
#include "launcher/panel/AppState.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;

LLMModel chatModel(std::string id, std::vector<std::string> capabilities = {}) {
    LLMModel m;
    m.id = std::move(id);
    m.kind = "chat";
    m.callable = true;
    m.capabilities = std::move(capabilities);
    return m;
}

// The default input is the selection, so these actions need the accessibility permission in
// perform; ActionInput::command gets past that check.
Action textAction(std::string id = "explain", ActionInput input = ActionInput::selectedText) {
    Action action;
    action.id = std::move(id);
    action.title = "Explain";
    action.input = input;
    action.systemPrompt = "Be brief.";
    action.userPrompt = "Explain: {{input}}";
    return action;
}

// The model gateway as a run sees it: scripted model lists, answer streams the test feeds, kept runs.
struct FakeGateway {
    // With no model configured, text actions in these tests go to "m1" and image actions to "eye",
    // the one with the vision capability.
    std::vector<LLMModel> models{chatModel("m1"), chatModel("eye", {"vision"})};
    std::optional<PlatformError> listFailure;
    // Lets a test prove that a refused run stopped before asking for models.
    int listCalls = 0;
    bool signedIn = true;
    // One entry per stream a run opened. The feed is kept so the test can go on writing after the
    // run has taken the stream.
    struct Opened {
        LLMRequest request;
        std::optional<std::string> actionID;
        AnswerStream::Continuation feed;
    };
    std::vector<Opened> streams;
    std::vector<AnswerStream::Continuation> resumed;
    std::vector<PlatformRun> pending;
    bool pendingUnreadable = false;

    // The functions capture this and read the fields at each call, so a test can change models or
    // kept runs between two runs. The fake must outlive the state that uses them.
    AppState::RunGateway make() {
        AppState::RunGateway g;
        g.signedIn = [this] { return signedIn; };
        // This lambda is not a coroutine, so a scripted failure is thrown by the call itself,
        // before a task exists.
        g.listModels = [this](bool) -> Task<std::vector<LLMModel>> {
            ++listCalls;
            if (listFailure) throw *listFailure;
            return valueTask(models);
        };
        g.stream = [this](LLMRequest request, std::optional<std::string> actionID) {
            // The names of a structured binding are not moved implicitly on return, hence the
            // std::move on the stream.
            auto [stream, feed] = AnswerStream::make();
            streams.push_back({std::move(request), std::move(actionID), feed});
            return std::move(stream);
        };
        g.resume = [this](PlatformRun) {
            auto [stream, feed] = AnswerStream::make();
            resumed.push_back(feed);
            return std::move(stream);
        };
        // Throws at the call as well, the case for which resumeInterruptedRun keeps the call
        // inside its try block.
        g.pendingRuns = [this]() -> Task<std::vector<PlatformRun>> {
            if (pendingUnreadable) throw Error("folder cannot be listed");
            return valueTask(pending);
        };
        return g;
    }
    // A separate coroutine that takes the value as a parameter, so its own frame holds it. A
    // capturing lambda written as a coroutine would refer to captures that die with the lambda.
    template <class T>
    static Task<T> valueTask(T value) {
        co_return value;
    }
};

class LauncherRunTest : public testing::LauncherPanelTest {
protected:
    void SetUp() override {
        make(gateway.make());
        state->useCapture(CaptureSnapshot{.selectedText = std::string("the words")});
        writes = 0;
        // Observers hear of other state changes too, so only a different text counts as a write.
        // lastResult starts empty, and clearing an already empty result at the start of a run
        // therefore counts as none.
        subscription = state->changes().observe([this] {
            if (state->result() != lastResult) {
                ++writes;
                lastResult = state->result();
            }
        });
    }
    // Afterwards the run has passed the check for interrupted runs, built its request and opened
    // its stream, and it waits for the first piece.
    void runAndSettle(const Action& action) {
        state->run(action);
        loop.runUntilIdle();
    }

    FakeGateway gateway;
    int writes = 0;
    std::string lastResult;
    Observable::Subscription subscription;
};

TEST_F(LauncherRunTest, AnswerIsPublishedAtABoundedRateAndWholeAtTheEnd) {
    runAndSettle(textAction());
    ASSERT_EQ(gateway.streams.size(), 1u);
    EXPECT_EQ(state->mode(), Mode::result);
    EXPECT_TRUE(state->isSending());
    EXPECT_EQ(state->resultModelID(), "m1");
    AnswerStream::Continuation& feed = gateway.streams[0].feed;
    // The loop is drained after each piece but the clock stands still, so all 50 pieces gather in
    // the box without a publish.
    for (int i = 0; i < 50; ++i) {
        feed.yield("a");
        loop.runUntilIdle();
    }
    EXPECT_EQ(writes, 0);  // nothing before the first tick
    advance(0.033);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(state->result(), std::string(50, 'a'));
    // 100 ms covers three further ticks at 33 ms; each finds the text unchanged.
    advance(0.1);
    EXPECT_EQ(writes, 1);  // no new text, no write
    // The stream ends with no further tick, so "b" can reach the result only through the closing
    // publish in streamAnswer.
    feed.yield("b");
    feed.finish();
    loop.runUntilIdle();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(state->result(), std::string(50, 'a') + "b");
    EXPECT_FALSE(state->isSending());
    ASSERT_TRUE(state->lastRequest());
    // "{{input}}" in the user prompt has been replaced with the captured selection.
    EXPECT_EQ(state->lastRequest()->messages.front().content.back(), ContentPart::text("Explain: the words"));
}

TEST_F(LauncherRunTest, TenThousandPiecesInASecondMakeAtMostThirtyOneWrites) {
    runAndSettle(textAction());
    AnswerStream::Continuation& feed = gateway.streams[0].feed;
    // 10,000 steps of 100 µs make one second. That holds 30 full intervals of 33 ms, and the
    // closing publish brings the limit to 31.
    for (int i = 0; i < 10'000; ++i) {
        feed.yield("x");
        loop.runUntilIdle();
        clock.advance(std::chrono::microseconds(100));
        loop.runUntilIdle();
    }
    feed.finish();
    loop.runUntilIdle();
    EXPECT_LE(writes, 31);
    EXPECT_EQ(state->result().size(), 10'000u);
}

TEST_F(LauncherRunTest, AStreamThatEndsWithoutPiecesLeavesTheStartText) {
    runAndSettle(textAction());
    // An empty answer is not a failure: the run ends in the result screen with the empty start
    // text.
    gateway.streams[0].feed.finish();
    loop.runUntilIdle();
    EXPECT_EQ(state->result(), "");
    EXPECT_FALSE(state->isSending());
    EXPECT_EQ(state->mode(), Mode::result);
}

TEST_F(LauncherRunTest, AFailedStreamKeepsThePartialAnswerAndShowsTheError) {
    runAndSettle(textAction());
    // Both arrive before the loop runs, so no tick has shown "partial" yet. It appears because the
    // closing publish comes before the error is thrown on.
    gateway.streams[0].feed.yield("partial");
    gateway.streams[0].feed.finish(LLMError::http(429, "secret body"));
    loop.runUntilIdle();
    EXPECT_EQ(state->result(), "partial");
    EXPECT_EQ(state->mode(), Mode::error);
    // The message names the status and leaves out the response body.
    EXPECT_EQ(state->errorText(), "Request failed (HTTP 429).");
    EXPECT_EQ(state->recovery(), "retry");
    EXPECT_FALSE(state->isSending());
    // An error that is not a PlatformError sends a new run to the "credit" page.
    EXPECT_NE(state->recoveryURL().find("credit"), std::string::npos);
}

TEST_F(LauncherRunTest, ACancelledRunWritesNothingMore) {
    runAndSettle(textAction());
    gateway.streams[0].feed.yield("one");
    // One tick puts "one" on screen, giving the state that must stay frozen after the
    // cancellation.
    advance(0.033);
    const int before = writes;
    state->cancelRun();
    gateway.streams[0].feed.yield("two");
    // The refusal reaches a run already cancelled, so it must change neither the mode nor the
    // error text.
    gateway.streams[0].feed.finish(PlatformError("gateway_busy"));
    // A full second would hold some thirty ticks if the publisher were still alive.
    advance(1);
    EXPECT_EQ(writes, before);
    EXPECT_EQ(state->result(), "one");
    EXPECT_EQ(state->mode(), Mode::result);
    EXPECT_FALSE(state->errorText());
    EXPECT_FALSE(state->isSending());
}

TEST_F(LauncherRunTest, ASecondRunStopsTheFirstAtOnce) {
    runAndSettle(textAction());
    gateway.streams[0].feed.yield("first");
    advance(0.033);
    // The new run clears the text at once, although the first stream has not ended.
    runAndSettle(textAction("summarize"));
    EXPECT_EQ(state->result(), "");
    // Goes to the replaced run. If that one could still publish, " more" would mix into the second
    // answer.
    gateway.streams[0].feed.yield(" more");
    gateway.streams[1].feed.yield("second");
    advance(0.033);
    EXPECT_EQ(state->result(), "second");
}

TEST_F(LauncherRunTest, RefusedRuns) {
    // Signed out: the sign-in screen.
    state->setSignedIn(false);
    runAndSettle(textAction());
    EXPECT_EQ(state->mode(), Mode::nokey);
    state->setSignedIn(true);

    // No permission to read the front app: the permission screen; a command action still runs.
    state->setAccessibilityTrusted(false);
    // Leaves the sign-in screen of the first part, so the permission screen seen next comes from
    // this run.
    state->setMode(Mode::actions);
    runAndSettle(textAction());
    EXPECT_EQ(state->mode(), Mode::permission);
    EXPECT_TRUE(gateway.streams.empty());
    runAndSettle(textAction("ask", ActionInput::command));
    EXPECT_EQ(gateway.streams.size(), 1u);
    state->setAccessibilityTrusted(true);

    // An image action with only text: the image message, no model list fetched.
    const int lists = gateway.listCalls;
    // The permission is back and the fixture's capture holds only text, so the missing image is
    // what stops this action.
    Action image = textAction("ocr", ActionInput::clipboardImage);
    runAndSettle(image);
    EXPECT_EQ(state->mode(), Mode::error);
    EXPECT_EQ(state->errorText(), std::string(AppState::kImageNeededMessage));
    EXPECT_EQ(state->activeAction()->id, "ocr");
    EXPECT_EQ(gateway.listCalls, lists);
}

TEST_F(LauncherRunTest, GatewayRefusalsPickTheScreen) {
    struct Case {
        const char* code;
        Mode mode;
        bool signedIn;
        const char* recovery;
    };
    // One refusal code per recovery kind that leads to a different outcome: sign in again,
    // continue the reply, open the portal, reload the models.
    for (const Case& c : std::vector<Case>{{"auth_required", Mode::nokey, false, "signin"},
                                           {"output_incomplete", Mode::result, true, "continue"},
                                           {"insufficient_credit", Mode::error, true, "portal"},
                                           {"model_hidden", Mode::error, true, "models"}}) {
        SCOPED_TRACE(c.code);
        // The "auth_required" case signs the state out, and the next run would otherwise stop at
        // the sign-in screen.
        state->setSignedIn(true);
        // Makes streams[0] the stream of the current case.
        gateway.streams.clear();
        runAndSettle(textAction());
        gateway.streams[0].feed.finish(PlatformError(c.code));
        loop.runUntilIdle();
        EXPECT_EQ(state->mode(), c.mode);
        EXPECT_EQ(state->signedIn(), c.signedIn);
        EXPECT_EQ(state->recovery(), c.recovery);
    }
}

TEST_F(LauncherRunTest, ContinuingAppendsToTheShownReply) {
    runAndSettle(textAction());
    gateway.streams[0].feed.yield("The start");
    gateway.streams[0].feed.finish(PlatformError("output_incomplete"));
    loop.runUntilIdle();
    ASSERT_EQ(state->mode(), Mode::result);
    state->retry();  // the "continue" recovery
    loop.runUntilIdle();
    ASSERT_EQ(gateway.streams.size(), 2u);
    // The second request carries the reply so far, so the model is asked to go on from it and not
    // to start again.
    EXPECT_EQ(gateway.streams[1].request.continuationPrefix(), "The start");
    gateway.streams[1].feed.yield(" and the end");
    gateway.streams[1].feed.finish();
    loop.runUntilIdle();
    // The earlier reply is the start text of the second run, and the new piece is appended to it.
    EXPECT_EQ(state->result(), "The start and the end");
}

TEST_F(LauncherRunTest, RetryResendsTheLastRequestAndDoesNothingWithoutOne) {
    // No run has happened, so there is neither an active action nor a request to send.
    state->retry();
    loop.runUntilIdle();
    EXPECT_TRUE(gateway.streams.empty());
    runAndSettle(textAction());
    state->retry();  // while sending
    loop.runUntilIdle();
    EXPECT_EQ(gateway.streams.size(), 1u);
    gateway.streams[0].feed.finish(PlatformError("gateway_busy"));
    loop.runUntilIdle();
    // The refused run has ended, so this call gets past the sending check that stopped the
    // previous one.
    state->retry();
    loop.runUntilIdle();
    ASSERT_EQ(gateway.streams.size(), 2u);
    // No other model was chosen, so the retried request equals the first in full.
    EXPECT_EQ(gateway.streams[1].request, gateway.streams[0].request);
    EXPECT_EQ(state->result(), "");
}

TEST_F(LauncherRunTest, RetryAsksTheChosenModelAndANewRunForgetsTheChoice) {
    gateway.models.push_back(chatModel("other"));
    runAndSettle(textAction());
    gateway.streams[0].feed.finish(PlatformError("gateway_busy"));
    loop.runUntilIdle();
    EXPECT_EQ(state->retryModelID(), "m1") << "Retry asks the model of the run by default";
    const AppConfig configured = state->config();
    // The choice lives in retryModelID_ alone and is applied when runTask rebuilds the kept
    // request.
    state->chooseRetryModel("other");
    state->retry();
    loop.runUntilIdle();
    ASSERT_EQ(gateway.streams.size(), 2u);
    EXPECT_EQ(gateway.streams[1].request.model, "other");
    EXPECT_EQ(state->config(), configured) << "the configured default models stay as they are";
    gateway.streams[1].feed.finish();
    loop.runUntilIdle();
    // Set once more after the run has finished, to show that run() clears it where retry() uses
    // it.
    state->chooseRetryModel("other");
    runAndSettle(textAction());  // a new run, not a retry
    EXPECT_EQ(gateway.streams.back().request.model, "m1");
    EXPECT_EQ(state->retryModelID(), "m1");
}

TEST_F(LauncherRunTest, ModelChoicesOfTheAccountApplyToThisRunOnly) {
    gateway.models.push_back(chatModel("chosen"));
    gateway.models.push_back(chatModel("account-model"));
    // Reaches the run through the copy of the configuration made in perform; the check below
    // confirms that the stored configuration has no model selected.
    settings.choices["quick_actions"] = "chosen";
    runAndSettle(textAction());
    EXPECT_EQ(gateway.streams.back().request.model, "chosen");
    EXPECT_FALSE(state->config().selectedModelID);

    // A model named in the configuration that the platform no longer lists fails; no other model stands in.
    settings.choices.clear();
    AppConfig config = state->config();
    config.selectedModelID = "gone";
    stage().config(config);
    // The first run is still streaming here. The check for interrupted runs therefore steps aside
    // and perform replaces that run.
    runAndSettle(textAction());
    EXPECT_EQ(state->mode(), Mode::error);
    EXPECT_EQ(state->recovery(), "models");
}

TEST_F(LauncherRunTest, AnInterruptedRunIsTakenOverBeforeANewOne) {
    // Listed first on purpose: the search must pass over the chat's run and take the one behind
    // it.
    PlatformRun chatRun;
    chatRun.actionID = "chat:abc";
    PlatformRun kept;
    // No library action has this id, so the recovered action is shown in its place.
    kept.actionID = "no-longer-listed";
    kept.text = "kept text";
    kept.model = "m1";
    gateway.pending = {chatRun, kept};
    runAndSettle(textAction());
    // The action that was asked for is dropped, not queued behind the recovered run.
    EXPECT_TRUE(gateway.streams.empty());
    ASSERT_EQ(gateway.resumed.size(), 1u);
    EXPECT_EQ(state->activeAction()->title, "Recovered reply");
    EXPECT_EQ(state->activeAction()->iconName, "sparkles");
    EXPECT_EQ(state->result(), "kept text");
    EXPECT_TRUE(state->recoveredResult());
    // The resumed stream delivers the answer from its beginning. Had the engine started from the
    // kept text, the result would read "kept textkept text and more".
    gateway.resumed[0].yield("kept text");
    gateway.resumed[0].yield(" and more");
    gateway.resumed[0].finish();
    loop.runUntilIdle();
    EXPECT_EQ(state->result(), "kept text and more");
    EXPECT_FALSE(state->isSending());

    // Only chat runs left: the action runs.
    gateway.pending = {chatRun};
    runAndSettle(textAction());
    EXPECT_EQ(gateway.streams.size(), 1u);
}

TEST_F(LauncherRunTest, AnInterruptedRunCanBeDiscarded) {
    // With no action id at all, the run still counts as the launcher's own.
    PlatformRun kept;
    kept.text = "stuck";
    kept.model = "m1";
    kept.key = "ABC";
    gateway.pending = {kept};
    runAndSettle(textAction());
    ASSERT_TRUE(state->recoveredResult());
    state->discardInterruptedRun();
    loop.runUntilIdle();
    EXPECT_FALSE(state->recoveredResult());
    EXPECT_FALSE(state->isSending());
    EXPECT_EQ(state->mode(), Mode::actions);
    // The stream is still open on the test's side, so only the cancellation keeps this piece from
    // the result.
    gateway.resumed[0].yield(" more");
    advance(0.1);
    EXPECT_EQ(state->result(), "stuck");  // the discarded run writes nothing more
}

TEST_F(LauncherRunTest, UnreadableKeptRunsBlockEveryRun) {
    gateway.pendingUnreadable = true;
    runAndSettle(textAction());
    // The unreadable folder counts as a takeover, so the requested action never opens a stream.
    EXPECT_EQ(state->mode(), Mode::error);
    EXPECT_EQ(state->errorText(), std::string(AppState::kRunsUnreadableMessage));
    EXPECT_EQ(state->recovery(), "request");
    EXPECT_TRUE(gateway.streams.empty());
}

TEST_F(LauncherRunTest, DeliveringCopiesOrInsertsAFinishedResult) {
    runAndSettle(textAction());
    // The loop is not drained yet, so the run is still sending when the copy below is asked for.
    gateway.streams[0].feed.yield("answer");
    state->deliverResult(ActionOutputMode::copy);  // still streaming: nothing
    EXPECT_FALSE(pasteboard.string());
    gateway.streams[0].feed.finish();
    loop.runUntilIdle();
    // Dialogue keeps the answer in the panel, so even a finished result leaves the pasteboard
    // untouched.
    state->deliverResult(ActionOutputMode::dialogue);
    EXPECT_FALSE(pasteboard.string());
    state->deliverResult(ActionOutputMode::copy);
    EXPECT_EQ(pasteboard.string(), "answer");
    // The sign-in check comes before the others, so a finished answer is not delivered either once
    // the user is signed out.
    state->setSignedIn(false);
    state->deliverResult(ActionOutputMode::paste);
    EXPECT_EQ(state->mode(), Mode::nokey);
}

TEST(ActionRequest, BuildsThePromptModelAndLimits) {
    const std::vector<LLMModel> models{chatModel("m1"), chatModel("eye", {"vision"})};
    const AppConfig config = AppConfig::defaults();
    CaptureSnapshot snapshot{.selectedText = std::string("sel")};
    const auto clipboard = [] { return std::optional<std::string>("clip"); };

    // The token limit depends on the action id: "commit" gets 1024, "regex" 2048, and "explain"
    // none.
    LLMRequest request = ActionRequest::build(textAction("commit"), snapshot, "q", config, models, clipboard);
    EXPECT_EQ(request.maxTokens, 1024);
    EXPECT_EQ(request.system, "Be brief.");
    EXPECT_EQ(request.model, "m1");
    EXPECT_EQ(ActionRequest::build(textAction("regex"), snapshot, "q", config, models, clipboard).maxTokens, 2048);
    EXPECT_FALSE(ActionRequest::build(textAction(), snapshot, "q", config, models, clipboard).maxTokens);

    // With nothing typed, "{{input}}" leaves an empty prompt, and a fixed sentence is sent in
    // place of an empty message.
    Action empty = textAction("x", ActionInput::command);
    empty.userPrompt = "{{input}}";
    request = ActionRequest::build(empty, snapshot, "", config, models, clipboard);
    EXPECT_EQ(request.messages.front().content, std::vector<ContentPart>{ContentPart::text("Please respond.")});

    // Input by kind: auto prefers the selection, then the query, then the clipboard.
    Action autoAction = textAction("x", ActionInput::autoInput);
    // The three calls take one source away at a time: selection present, then only the query, then
    // neither, which leaves the clipboard.
    EXPECT_EQ(ActionRequest::inputText(autoAction, snapshot, "q", clipboard), "sel");
    EXPECT_EQ(ActionRequest::inputText(autoAction, {}, "q", clipboard), "q");
    EXPECT_EQ(ActionRequest::inputText(autoAction, {}, "", clipboard), "clip");
    // A clipboard action ignores the selection, although one is present.
    EXPECT_EQ(ActionRequest::inputText(textAction("x", ActionInput::clipboard), snapshot, "q", clipboard), "clip");

    // An image with an empty prompt: the image alone, to a vision model.
    CaptureSnapshot picture{.image = ImagePayload{{1}, "image/png"}};
    Action pictureAction = textAction("x", ActionInput::image);
    pictureAction.userPrompt = "{{input}}";
    request = ActionRequest::build(pictureAction, picture, "", config, models, clipboard);
    EXPECT_EQ(request.model, "eye");
    // The empty prompt adds no text part, and the fixed sentence used for text actions is absent
    // too.
    ASSERT_EQ(request.messages.front().content.size(), 1u);
    EXPECT_TRUE(request.messages.front().content.front().imageValue());
}

TEST(ActionRequest, PromptLanguageRewrite) {
    // The placeholder is filled for any action id, even one that has nothing to do with
    // translation.
    EXPECT_EQ(promptLanguageRewrite("Say it in {{language}}.", "any", std::nullopt, "German"), "Say it in German.");
    // The phrase is found whatever its case, and its replacement is written with a small "to".
    EXPECT_EQ(promptLanguageRewrite("Translate To English please", "ocrtranslate", std::nullopt, "French"),
              "Translate to French please");
    // An action with an id of its own is treated as an image translation when it is based on one.
    // Without a phrase to replace, the instruction is appended as a new paragraph.
    EXPECT_EQ(promptLanguageRewrite("Read it", "mine", std::string("translate_image"), "French"),
              "Read it\n\nTranslate it into French.");
    // Only whole words match: "englishman" runs on after "english", so the text stays and the
    // instruction is appended.
    EXPECT_EQ(promptLanguageRewrite("go to englishman", "ocrtranslate", std::nullopt, "French"),
              "go to englishman\n\nTranslate it into French.");
    // Neither the id nor a basis marks this as a translation, so the prompt comes back unchanged.
    EXPECT_EQ(promptLanguageRewrite("Read it", "other", std::nullopt, "French"), "Read it");
    // Words run on across letters of every script, never across punctuation.
    struct Case {
        std::string prompt, rewritten;
    };
    // A letter of another script touching the phrase blocks the match, as does an underscore, and
    // the instruction is then appended. Quotation marks, the ideographic space and the ideographic
    // full stop are boundaries, so the phrase between them is replaced. A test of single bytes
    // would not do, as these characters take several bytes in UTF-8.
    const Case cases[] = {
        {"\u65E5\u672C\u8A9Eto English", "\u65E5\u672C\u8A9Eto English\n\nTranslate it into French."},
        {"Say it to English\u3067", "Say it to English\u3067\n\nTranslate it into French."},
        {"Caf\u00E9to english", "Caf\u00E9to english\n\nTranslate it into French."},
        {"\u00ABto English\u00BB", "\u00ABto French\u00BB"},
        {"\u3000to English\u3002", "\u3000to French\u3002"},
        {"x_to english", "x_to english\n\nTranslate it into French."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(promptLanguageRewrite(c.prompt, "ocrtranslate", std::nullopt, "French"), c.rewritten) << c.prompt;
    }
}

}  // namespace
}  // namespace orvan
