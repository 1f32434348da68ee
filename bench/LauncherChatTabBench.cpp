// The launcher's chat tab at work, over the chat fixtures' platform: the refresh each time the panel comes up
// (offers and the picked-up chip), and one frame of a streamed answer (a delta reaching the tab's view, laid out
// and painted) against the same text set into a bare Markdown answer view. Goals: the refresh under 2 ms of
// main-thread time (counters us, worst_us, goal_us); every frame of 10,000 streamed deltas under 16 ms
// (counters ms_per_frame, worst_ms, bare_ms_per_frame, ratio, goal_ms). As on screen, the panel has shown and
// painted the sent question before the first delta comes (the event loop runs once, which also readies the live
// answer's text widgets, fonts and glyphs as the app does after a turn starts, and the panel is drawn once before
// the first timed frame); every frame from the first delta on is timed (first_ms is the first), and
// worst_cpu_ms, the most main-thread processor time a frame took, tells a frame's work from time spent waiting
// for a core. BM_ResidentAfterAnswer: the process's resident memory after a 10,000-delta answer has ended and
// the loop has gone idle, against before the question was sent (counters rss_growth_mb, heap_in_use_growth_mb,
// what the finished answer holds against what the C library keeps mapped; rss_anon_growth_mb and
// rss_file_growth_mb split the growth into anonymous memory and file pages read in, threads_growth the threads
// started meanwhile and still alive; rss_anon_growth_31s_mb and threads_growth_31s the same 31 s later, once Qt's
// drawing threads have left); the *_second_* counters the same for a second answer in a new chat, against before
// its question. BM_AnswerProcessorTime: the processor time of a whole answer at a fast
// model's pace (below).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>

#include <malloc.h>

#include <fstream>
#include <string>
#include <thread>

#include "ProcessFigures.h"
#include "QtBenchmarkMain.h"
#include "launcher/chat/LauncherChatView.h"
#include "launcher/chat/testdata/LauncherChatWorld.h"
#include "markdown/views/MarkdownResultView.h"

namespace {

using namespace orvan;
using namespace orvan::testing::launcherchat;
using Steady = std::chrono::steady_clock;
using bench::processCpuSeconds;
using bench::residentMb;
using bench::threadCpuSeconds;

struct World : LauncherChatWorld {
    void TestBody() override {}
};

double secondsOf(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

double heapInUseMb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// The tab's parts over the world's loop (answers parsed there too), and its view at the panel's size, shown.
LauncherChatView::Parts partsOn(World& world) {
    LauncherChatView::Parts parts;
    parts.markdown.loop = &world.loop;
    parts.markdown.parser = &world.loop;
    return parts;
}
std::unique_ptr<LauncherChatView> shownView(World& world) {
    auto view = std::make_unique<LauncherChatView>(*world.tab, partsOn(world));
    view->resize(640, 460);
    view->show();
    return view;
}

// One panel showing: the tick's refresh of the offers and the chip, on the main thread.
void BM_TabRefreshOnShow(benchmark::State& state) {
    World world;
    world.SetUp();
    world.recentChats();
    world.sources.selected = "The quarterly numbers moved by three percent in the north.";
    world.host.target = RunningApplication{42, "gedit", 7};
    world.tab->shown();
    world.pump();
    int round = 0;
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        world.host.captured = world.selection("selection " + std::to_string(++round));
        const auto start = Steady::now();
        world.host.tick.notify();
        const double taken = secondsOf(Steady::now() - start);
        state.SetIterationTime(taken);
        total += taken;
        worst = std::max(worst, taken);
        world.pump();
    }
    state.counters["us"] = total * 1e6 / static_cast<double>(state.iterations());
    state.counters["worst_us"] = worst * 1e6;
    state.counters["goal_us"] = 2000;
    world.tab.reset();
    world.TearDown();
}

// A frame of a streamed answer: a delta, the chat model's change, the thread's live row laid out and painted (the
// main loop's work; the file work of the turn's checkpoint saves runs between frames, off the clock, as it runs
// on its own executor in the app); against the same text set into a bare answer view of the thread's width, laid out
// and painted (every 50th).
void BM_StreamedDeltaFrame(benchmark::State& state) {
    World world;
    world.SetUp();
    const LauncherChatView::Parts parts = partsOn(world);
    auto view = shownView(world);
    MarkdownResultView bare(15, parts.markdown);
    bare.resize(554, 460);
    bare.show();
    world.platform.on("POST v1/chat/sessions", 200, session(2));
    world.chat->setDraft("Question");
    world.tab->send();
    world.pump();
    std::int64_t id = 0;
    // The panel as on screen while the answer is awaited: its events handled and the question drawn.
    QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
    QImage bareFrame(bare.size(), QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::processEvents();
    static_cast<QWidget*>(view.get())->render(&frame);
    static_cast<QWidget&>(bare).render(&bareFrame);
    double tab = 0;
    double sampledTab = 0;
    double plain = 0;
    double worst = 0;
    double worstCpu = 0;
    double first = 0;
    int sampled = 0;
    for (auto _ : state) {
        ++id;
        world.stream->last().send(delta(id, id % 40 == 0 ? "\n\nA new paragraph starts " : "word "));
        world.clock.advance(std::chrono::milliseconds(40));
        auto start = Steady::now();
        const double cpuStart = threadCpuSeconds();
        world.loop.runUntilIdle();
        QCoreApplication::processEvents();
        static_cast<QWidget*>(view.get())->render(&frame);
        const double seconds = secondsOf(Steady::now() - start);
        worstCpu = std::max(worstCpu, threadCpuSeconds() - cpuStart);
        if (id == 1) first = seconds;
        // The turn's checkpoint saves (every two seconds of a growing answer) run on a file executor off the main
        // thread in the app: here between frames. What they resume on the main loop runs in the next frame.
        world.runFiles();
        tab += seconds;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);

        // The counterpart on every 50th frame (a bare view parses the whole text again each time).
        if (id % 50 != 0) continue;
        sampledTab += seconds;
        const std::string text = world.chat->turn() ? world.chat->turn()->text : std::string();
        start = Steady::now();
        bare.setSource(text);
        world.loop.runUntilIdle();
        QCoreApplication::processEvents();
        static_cast<QWidget&>(bare).render(&bareFrame);
        plain += secondsOf(Steady::now() - start);
        ++sampled;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = 1000 * tab / n;
    state.counters["bare_ms_per_frame"] = sampled > 0 ? 1000 * plain / sampled : 0;
    state.counters["worst_ms"] = 1000 * worst;
    state.counters["first_ms"] = 1000 * first;
    state.counters["worst_cpu_ms"] = 1000 * worstCpu;
    state.SetLabel(
        "LauncherChatView on a streamed delta, laid out and painted (baseline: a bare MarkdownResultView); panel "
        "drawn once before the first delta");
    state.counters["ratio"] = plain > 0 ? sampledTab / plain : 0;
    state.counters["goal_ms"] = 16;
    view.reset();
    world.TearDown();
}

// A 10,000-delta answer in the launcher's chat tab, laid out and painted as it comes (every tenth delta drawn,
// as frames fall at 60 a second), then ended; resident memory and the heap in use are read before the question
// and after the answer's end has been handled and the loop is idle. Then a new chat and a second such answer:
// what it keeps against before its question (counters *_second_*) is what an answer costs once the process has
// read the fonts, glyphs and code the first one met for the first time.
struct MemoryReading {
    double rss = 0;
    double anon = 0;
    double file = 0;
    double heap = 0;
    int threads = 0;
    static MemoryReading now() {
        return {residentMb(), residentMb("RssAnon:"), residentMb("RssFile:"), heapInUseMb(), bench::threadCount()};
    }
};

// Sends a question and streams its 10,000-delta answer to the end, as above; the highest resident size seen.
double streamOneAnswer(World& world, LauncherChatView& view, QImage& frame, int sessionNumber) {
    world.platform.on("POST v1/chat/sessions", 200, session(sessionNumber));
    world.chat->setDraft("Question");
    world.tab->send();
    world.pump();
    double rssPeak = 0;
    for (std::int64_t id = 1; id <= 10'000; ++id) {
        world.stream->last().send(delta(id, id % 40 == 0 ? "\n\nA new paragraph starts " : "word "));
        world.clock.advance(std::chrono::milliseconds(4));
        world.loop.runUntilIdle();
        if (id % 10 != 0) continue;
        QCoreApplication::processEvents();
        static_cast<QWidget&>(view).render(&frame);
        world.runFiles();
        if (id % 1000 == 0) rssPeak = std::max(rssPeak, residentMb());
    }
    world.stream->last().send(kDone);
    world.stream->last().close();
    for (int round = 0; round < 5; ++round) {
        world.clock.advance(std::chrono::seconds(1));
        world.pump();
        world.runFiles();
        QCoreApplication::processEvents();
        // What the app's event loop does between its passes: widgets retired with deleteLater go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static_cast<QWidget&>(view).render(&frame);
    world.pump();
    return rssPeak;
}

void putGrowth(benchmark::State& state, const std::string& suffix, const MemoryReading& before) {
    const MemoryReading after = MemoryReading::now();
    state.counters["rss_growth" + suffix + "_mb"] = after.rss - before.rss;
    state.counters["heap_in_use_growth" + suffix + "_mb"] = after.heap - before.heap;
    state.counters["rss_anon_growth" + suffix + "_mb"] = after.anon - before.anon;
    state.counters["rss_file_growth" + suffix + "_mb"] = after.file - before.file;
    state.counters["threads_growth" + suffix] = double(after.threads - before.threads);
}

void BM_ResidentAfterAnswer(benchmark::State& state) {
    for (auto _ : state) {
        World world;
        world.SetUp();
        auto view = shownView(world);
        QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
        world.pump();
        QCoreApplication::processEvents();
        static_cast<QWidget*>(view.get())->render(&frame);
        const MemoryReading before = MemoryReading::now();
        state.counters["rss_before_mb"] = before.rss;
        state.counters["rss_peak_mb"] = streamOneAnswer(world, *view, frame, 2);
        putGrowth(state, "", before);
        // Qt's drawing threads (its global pool's, started by the painting) leave after 30 s without work; then
        // the C library is asked once for the pages their heaps held.
        std::this_thread::sleep_for(std::chrono::seconds(31));
        malloc_trim(0);
        state.counters["rss_anon_growth_31s_mb"] = residentMb("RssAnon:") - before.anon;
        state.counters["threads_growth_31s"] = double(bench::threadCount() - before.threads);

        world.tab->startNewChat();
        world.pump();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        static_cast<QWidget*>(view.get())->render(&frame);
        const MemoryReading second = MemoryReading::now();
        state.counters["rss_peak_second_mb"] = streamOneAnswer(world, *view, frame, 3);
        putGrowth(state, "_second", second);
        view.reset();
        world.TearDown();
    }
    state.SetLabel(
        "LauncherChatView: resident memory after a 10,000-delta answer ended, against before it; then a second "
        "answer in a new chat");
}

// An answer of 1,000 or 10,000 deltas as a fast model writes it, one delta every 4 ms (250 a second; 40 s of the
// world's clock for 10,000), into the shown tab; the loop drains after each delta, and every 16 ms (each fourth delta)
// Qt's posted events run, which paint what the deltas changed as the screen's frames would, and the turn's file work
// runs. Counters: cpu_s, the process's processor time for the whole answer (every thread, from the first delta to the
// end handled); cores, that over the answer's time on the world's clock; us_per_delta, the processor time a delta costs
// on average (at 1,000 and 10,000 deltas: a cost that grows with the answer shows as a larger figure at 10,000); the
// streamed text is checked against the deltas sent. The first argument is the answer's shape: 0, paragraphs of 40
// deltas; 1, one list of items of 40 deltas, a single block that grows to the end; 2, one paragraph of words to the
// end. The second is the number of deltas.
void BM_AnswerProcessorTime(benchmark::State& state) {
    const std::int64_t deltas = state.range(1);
    constexpr auto kPace = std::chrono::milliseconds(4);
    double cpu = 0;
    for (auto _ : state) {
        World world;
        world.SetUp();
        auto view = shownView(world);
        world.pump();
        QCoreApplication::processEvents();
        world.platform.on("POST v1/chat/sessions", 200, session(2));
        world.chat->setDraft("Question");
        world.tab->send();
        world.pump();
        QCoreApplication::processEvents();
        std::string sent;
        const double start = processCpuSeconds();
        for (std::int64_t id = 1; id <= deltas; ++id) {
            // Paragraphs of 40 deltas, one list whose items are 40 deltas long (one block that grows), or words alone.
            const char* const next = state.range(0) == 1   ? "\n- The next item "
                                     : state.range(0) == 2 ? "word "
                                                           : "\n\nA new paragraph starts ";
            const std::string piece = id % 40 == 0 ? next : "word ";
            sent += piece;
            world.stream->last().send(delta(id, piece));
            world.clock.advance(kPace);
            world.loop.runUntilIdle();
            if (id % 4 != 0) continue;
            QCoreApplication::processEvents();
            world.runFiles();
        }
        const std::string streamed = world.chat->turn() ? world.chat->turn()->text : std::string();
        world.stream->last().send(kDone);
        world.stream->last().close();
        world.pump();
        QCoreApplication::processEvents();
        cpu += processCpuSeconds() - start;
        // The last report may wait for the next 33 ms, no longer.
        if (sent.compare(0, streamed.size(), streamed) != 0 || streamed.size() + 100 < sent.size())
            state.SkipWithError("the streamed answer is not the deltas' text");
        view.reset();
        world.TearDown();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_s"] = cpu / n;
    state.counters["cores"] = cpu / n / (static_cast<double>(deltas) * 0.004);
    state.counters["us_per_delta"] = cpu / n / static_cast<double>(deltas) * 1e6;
    state.counters["goal_cores"] = 0.5;
}

BENCHMARK(BM_TabRefreshOnShow)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_StreamedDeltaFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10000);
BENCHMARK(BM_AnswerProcessorTime)
    ->ArgsProduct({{0, 1, 2}, {1'000, 10'000}})
    ->ArgNames({"shape", "deltas"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ResidentAfterAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
