// The chat section of a main window as the app builds it (ChatView over chatWindowParts: the thread header,
// the thread, the composer bar), offscreen, over the chat fixtures' platform:
// - opening a recent chat of 200 messages whose answers are 50 KB of Markdown with 20 linked sources each:
//   from ChatModel::open to the first frame that shows the thread at its end with the last answer laid out
//   and painted (goal: within 150 ms). The message page comes as a transport hands it over (its bytes moved into
//   the reply, not copied), and it and the answers are parsed on the thread pool, as in the app; only the blocks of
//   the last answer in and near the viewport are built. Besides the wall time it prints the main thread's
//   processor time.
// - a streaming answer with 20 sources at 30 deltas a second: each delta reaching the model, the citations
//   linked, the running row laid out and the window painted (goal: under 16 ms a frame). Parses run on the
//   main loop here, inside the measured frame, so the figure is an upper bound of the app's. The file work of
//   the turn's checkpoint saves runs between frames, off the clock: the app runs it on a file executor. As on
//   screen, the window has shown and painted the sent question before the first delta comes (the event loop
//   runs once, which also readies the running answer's text widgets, fonts and glyphs as the app does on the
//   loop's next pass after a turn starts, and the window is drawn once before the first timed frame); everything from
//   the first delta on, the first frame included, is timed. Besides the frames' wall time it prints each frame's
//   main-thread processor time (the slowest of those tells the work of a frame from time spent waiting for a core).
// - one streamed delta in a chat of 10 rows and in one of 1,000 rows (5 and 500 questions with their 2 KB
//   answers, opened and scrolled to the end, then a question sent): each delta reaching the model, the running
//   row brought up to it, laid out and the window painted, as above. The chat's rows must not make a delta
//   dearer: the two figures are printed side by side (goal: within 20 % of each other).
// Each prints its figures against the goal.

#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <time.h>

#include "chat/window/ChatView.h"
#include "chat/window/ChatWindowParts.h"
#include "chat/window/testdata/ChatWorld.h"
#include "markdown/views/MarkdownResultView.h"
#include "tests/support/SampleAnswer.h"
#include "ui/keys/OrvanKeyMap.h"

namespace {

using namespace orvan;
using namespace orvan::testing::chatwindow;
using Steady = std::chrono::steady_clock;

constexpr int kMessages = 200;
constexpr std::size_t kAnswerBytes = 50'000;
constexpr int kSources = 20;

struct World : ChatWorld {
    void TestBody() override {}
};

double secondsOf(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

json sourcesJSON() {
    json list = json::array();
    for (int n = 1; n <= kSources; ++n) {
        list.push_back({{"number", n},
                        {"url", "https://news" + std::to_string(n) + ".example.com/articles/2024/report-" +
                                    std::to_string(n) + "?ref=chat"},
                        {"title", "Report number " + std::to_string(n)}});
    }
    return list;
}

// An answer of about `bytes` bytes: headed sections of prose with citations, a list and a code block each.
std::string answerText(int seed, std::size_t bytes) {
    return orvan::testing::sampleAnswerMarkdown(seed, bytes, kSources);
}

std::string longChat() {
    std::vector<json> items;
    for (int i = 0; i < kMessages; i += 2) {
        items.push_back(messageJSON("u" + std::to_string(i), "user",
                                    "Question " + std::to_string(i / 2) + ": what changed in the figures?"));
        json answer = messageJSON("a" + std::to_string(i), "assistant", answerText(i, kAnswerBytes));
        answer["sources"] = sourcesJSON();
        items.push_back(std::move(answer));
    }
    return messagesPage(std::move(items), 9);
}

// The chat view as a main window makes it (the chats module's chat section), over the world's loop.
std::unique_ptr<ChatView> makeView(World& world, ChatModel& chat, OrvanKeyMap& keys, bool parseOnLoop) {
    ChatWindowEnvironment environment{.keys = keys, .lastApp = [] { return std::optional<ChatTargetApp>(); }};
    environment.copy = &*world.copy;
    ChatView::Parts parts = chatWindowParts(chat, std::move(environment));
    parts.thread.markdown.loop = &world.loop;
    parts.thread.markdown.parser = parseOnLoop ? static_cast<Executor*>(&world.loop) : nullptr;
    parts.thread.clock = &world.clock;
    parts.thread.loop = &world.loop;
    auto view = std::make_unique<ChatView>(chat, *world.defaults, parts);
    view->resize(1000, 760);
    view->show();
    return view;
}

// Runs the loops and Qt's events until `done` holds, waiting briefly while work runs on other threads.
template <class Done>
void settle(World& world, Done done) {
    for (;;) {
        world.pump();
        QCoreApplication::processEvents();
        if (done()) return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

MarkdownResultView* lastAnswer(ChatModel& chat, ChatView& view) {
    const auto& messages = chat.thread().messages;
    if (messages.size() != static_cast<std::size_t>(kMessages)) return nullptr;
    QWidget* row = view.threadView()->row(messages.back().id);
    if (!row) return nullptr;
    return dynamic_cast<MarkdownResultView*>(row->findChild<QWidget*>(QStringLiteral("markdownResult")));
}

bool lastAnswerRendered(ChatModel& chat, ChatView& view) {
    MarkdownResultView* body = lastAnswer(chat, view);
    return body && body->renderer().content() && body->renderer().renderedSource() == body->source();
}

// The thread at its end, laid out, with every block of the last answer that shows in the viewport built: what
// the first frame paints. The answer's sources card and actions come after its text, so at the end the text may
// lie above the viewport.
bool endShown(ChatModel& chat, ChatView& view) {
    auto* area = view.findChild<QScrollArea*>(QStringLiteral("threadScroll"));
    QScrollBar* bar = area->verticalScrollBar();
    MarkdownResultView* body = lastAnswer(chat, view);
    if (!body || bar->value() != bar->maximum()) return false;
    if (body->height() != body->heightForWidth(body->width())) return false;
    const QRect seen(body->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size());
    return !seen.intersects(body->rect()) || body->builtWithin(seen);
}

// The thread at its end, where an opened chat shows it.
void scrollToEnd(ChatView& view) {
    auto* bar = view.findChild<QScrollArea*>(QStringLiteral("threadScroll"))->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// The message page as a transport hands it over: the bytes that came off the network, moved into the reply (the
// world's platform would copy its standing reply into every answer, 5 MB here, inside the timed part). Each
// iteration's page is made ready off the clock; a request with none ready gets the platform's copy.
class PageHandOver {
public:
    PageHandOver(World& world, std::string page) : page_(std::move(page)) {
        world.platform.always(route, 200, page_);
        world.http->setFallback([&world, ready = ready_](const HTTPRequest& request) {
            if (ready->has_value() && request.method == "GET" && request.url.find(path) != std::string::npos) {
                HTTPResponse response;
                response.status = 200;
                response.url = request.url;
                std::pair<Bytes, HTTPResponse> reply{std::move(**ready), std::move(response)};
                ready->reset();
                return reply;
            }
            return world.platform.answer(request);
        });
    }
    void ready() { *ready_ = toBytes(page_); }

    static constexpr const char* route = "GET v1/chat/sessions/s1/messages";
    static constexpr const char* path = "/v1/chat/sessions/s1/messages";

private:
    std::string page_;
    std::shared_ptr<std::optional<Bytes>> ready_ = std::make_shared<std::optional<Bytes>>();
};

void BM_OpenLongChat(benchmark::State& state) {
    World world;
    world.SetUp();
    PageHandOver page(world, longChat());
    OrvanKeyMap keys(*world.defaults);
    world.decoder = nullptr;  // message pages are parsed on the thread pool, as in the app
    ChatModel& chat = world.makeModel();
    auto view = makeView(world, chat, keys, false);
    world.pump();
    QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    double loaded = 0;
    double worst = 0;
    double blocks = 0;
    double built = 0;
    double processor = 0;
    page.ready();
    for (auto _ : state) {
        const auto start = Steady::now();
        const double cpuStart = threadCpuSeconds();
        chat.open("s1");
        settle(world, [&] { return chat.thread().messages.size() == static_cast<std::size_t>(kMessages); });
        loaded += secondsOf(Steady::now() - start);
        settle(world, [&] { return lastAnswerRendered(chat, *view); });
        settle(world, [&] {
            scrollToEnd(*view);
            return endShown(chat, *view);
        });
        static_cast<QWidget*>(view.get())->render(&frame);
        const double seconds = secondsOf(Steady::now() - start);
        processor += threadCpuSeconds() - cpuStart;
        state.SetIterationTime(seconds);
        total += seconds;
        worst = std::max(worst, seconds);

        state.PauseTiming();
        MarkdownResultView* body = lastAnswer(chat, *view);
        blocks = body->blockCount();
        built = static_cast<double>(body->builtWidgets().size());
        chat.newChat();
        settle(world, [&] { return view->showsLanding(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.ready();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_to_first_frame"] = 1000 * total / n;
    state.counters["ms_messages_read"] = 1000 * loaded / n;
    state.counters["cpu_ms"] = 1000 * processor / n;
    state.counters["worst_ms"] = 1000 * worst;
    state.counters["last_answer_blocks"] = blocks;
    state.counters["last_answer_built"] = built;
    state.counters["goal_ms"] = 150;
    state.SetLabel("ChatModel::open to ChatView's first frame (chatWindowParts, as ChatsModule builds it)");
    view.reset();
    world.models.clear();
    world.TearDown();
}
BENCHMARK(BM_OpenLongChat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The frames of a streamed answer: each iteration sends the next delta of `script` (about 40 characters, cut at a
// space: the stream's usual grain; ids on from `id`) 1/30 s after the last, and times it reaching the model, the
// view brought up to it and laid out, and the window painted. Each frame's wall and main-thread processor seconds,
// in order.
struct Frames {
    std::vector<double> wall;
    std::vector<double> processor;
};

Frames streamFrames(benchmark::State& state, World& world, QWidget& view, QImage& image, const std::string& script,
                    std::int64_t id) {
    Frames frames;
    std::size_t at = 0;
    for (auto _ : state) {
        std::size_t end = std::min(script.size(), at + 40);
        while (end < script.size() && script[end] != ' ') ++end;
        world.stream->last().send(delta(++id, script.substr(at, end - at)));
        at = end < script.size() ? end : 0;
        world.clock.advance(std::chrono::microseconds(33'333));
        const auto start = Steady::now();
        const double cpuStart = threadCpuSeconds();
        world.loop.runUntilIdle();
        QCoreApplication::processEvents();
        view.render(&image);
        const double seconds = secondsOf(Steady::now() - start);
        frames.processor.push_back(threadCpuSeconds() - cpuStart);
        // The turn's checkpoint saves (every two seconds of a growing answer) run on a file executor off the main
        // thread in the app: here between frames. What they resume on the main loop runs in the next frame.
        world.runFiles();
        state.SetIterationTime(seconds);
        frames.wall.push_back(seconds);
    }
    return frames;
}

void BM_StreamWithSources(benchmark::State& state) {
    World world;
    world.SetUp();
    OrvanKeyMap keys(*world.defaults);
    ChatModel& chat = world.makeModel();
    auto view = makeView(world, chat, keys, true);
    world.platform.on("POST v1/chat/sessions", 200, session(2));
    chat.setDraft("What changed in the figures this quarter?");
    chat.send();
    world.pump();
    world.stream->last().send(frame(1, "sources", {{"sources", sourcesJSON()}}));
    world.pump();
    // The window as on screen while the answer is awaited: its events handled and the question drawn.
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::processEvents();
    static_cast<QWidget*>(view.get())->render(&image);
    auto [frames, processor] = streamFrames(state, world, *view, image, answerText(7, 200'000), 1);
    if (!chat.turn() || chat.turn()->sources.size() != static_cast<std::size_t>(kSources))
        state.SkipWithError("the turn lost its sources");
    const double first = frames.front();
    std::sort(frames.begin(), frames.end());
    std::sort(processor.begin(), processor.end());
    double sum = 0;
    for (double f : frames) sum += f;
    state.counters["ms_per_frame"] = 1000 * sum / static_cast<double>(frames.size());
    state.counters["p95_ms"] = 1000 * frames[frames.size() * 95 / 100];
    state.counters["worst_ms"] = 1000 * frames.back();
    state.counters["first_ms"] = 1000 * first;
    state.counters["p95_cpu_ms"] = 1000 * processor[processor.size() * 95 / 100];
    state.counters["worst_cpu_ms"] = 1000 * processor.back();
    state.SetLabel(
        "a streamed delta through ChatModel to ChatView, laid out and painted; window drawn once before the first "
        "delta");
    state.counters["answer_KB"] = static_cast<double>(chat.turn() ? chat.turn()->text.size() : 0) / 1000;
    state.counters["goal_ms"] = 16;
    view.reset();
    world.models.clear();
    world.TearDown();
}
BENCHMARK(BM_StreamWithSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

// A chat of `rows` rows (questions and answers of about 2 KB), then the bottom row.
std::string chatOfRows(int rows) {
    std::vector<json> items;
    for (int i = 0; i + 1 < rows; i += 2) {
        items.push_back(messageJSON("u" + std::to_string(i), "user", "Question " + std::to_string(i / 2) + "?"));
        items.push_back(messageJSON("a" + std::to_string(i), "assistant", answerText(i, 2'000)));
    }
    return messagesPage(std::move(items), 9);
}

// One delta's frame in a chat of `state.range(0)` rows (the bottom row and the running turn's rows besides).
void BM_DeltaAtRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    World world;
    world.SetUp();
    world.platform.always("GET v1/chat/sessions/s1/messages", 200, chatOfRows(rows));
    OrvanKeyMap keys(*world.defaults);
    ChatModel& chat = world.makeModel();
    auto view = makeView(world, chat, keys, true);
    chat.connect();
    chat.openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 9)));
    settle(world, [&] { return chat.thread().messages.size() == static_cast<std::size_t>(rows / 2 * 2); });
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 3; ++i) {
        scrollToEnd(*view);
        world.pump();
        QCoreApplication::processEvents();
    }
    chat.setDraft("And the outlook?");
    chat.send();
    world.pump();
    QCoreApplication::processEvents();
    static_cast<QWidget*>(view.get())->render(&image);
    auto [frames, processor] = streamFrames(state, world, *view, image, answerText(3, 200'000), 0);
    if (!chat.turn() || view->threadView()->rows().size() < static_cast<std::size_t>(rows))
        state.SkipWithError("the chat lost its rows or its turn");
    std::sort(frames.begin(), frames.end());
    std::sort(processor.begin(), processor.end());
    double sum = 0;
    for (double f : frames) sum += f;
    double cpu = 0;
    for (double p : processor) cpu += p;
    state.counters["rows"] = static_cast<double>(view->threadView()->rows().size());
    state.counters["ms_per_frame"] = 1000 * sum / static_cast<double>(frames.size());
    state.counters["median_ms"] = 1000 * frames[frames.size() / 2];
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(processor.size());
    state.counters["median_cpu_ms"] = 1000 * processor[processor.size() / 2];
    state.SetLabel("a streamed delta through ChatModel to ChatView in a chat of this many rows, laid out and painted");
    view.reset();
    world.models.clear();
    world.TearDown();
}
BENCHMARK(BM_DeltaAtRows)->Arg(10)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
