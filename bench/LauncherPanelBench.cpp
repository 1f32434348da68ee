// The launcher state's work a person waits on:
// - StreamAnswerAgainstPlainAppends: the launcher's streamed answer, 10,000 answer pieces within one second of
//   the loop's clock published into the launcher state (at most every 33 ms, and once at the end), against
//   consuming the same stream with plain appends and no publishing at all. Goal: at most 31 writes, within 2x.
//   Counters: "ratio" (the first's time over the second's), "writes" (how often the answer was published).
// - BM_VisibleItemsPerKeystroke: LauncherListModel::visibleItems after each keystroke of a query typed into
//   the Quick tab and the Apps tab over 200 actions and 500 installed applications. Goal: under 2 ms a
//   keystroke. Counterpart: an ASCII lower-case substring filter and a byte sort of the same names.
//   Counters: ms_per_key (the mean), worst_ms, plain_ms_per_key, ratio_to_plain, goal_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/async/Async.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/testdata/AppStateStage.h"
#include "launcher/panel/views/LauncherListModel.h"
#include "os/defaults/UserDefaults.h"
#include "os/workspace/Workspace.h"

namespace {

using namespace orvan;
using Steady = std::chrono::steady_clock;

constexpr int kPieces = 10'000;
constexpr auto kGap = std::chrono::microseconds(100);  // 10,000 pieces in one second

// A launcher state over the staging platform, in-memory defaults and the given loop.
std::shared_ptr<AppState> makeLauncher(RunLoop& loop, ManualClock& clock) {
    PlatformProvider::Options providerOptions;
    providerOptions.executor = &loop;
    providerOptions.clock = clock;
    providerOptions.environment = OrvanEnvironment::staging;
    AppState::Options options;
    options.loop = &loop;
    options.clock = &clock;
    options.platform = PlatformProvider::create(std::move(providerOptions));
    options.defaults = UserDefaults::inMemory();
    return AppState::create(std::move(options));
}

Task<void> plainAppends(AnswerStream stream, std::shared_ptr<std::string> text) {
    while (std::optional<std::string> piece = co_await stream.next()) *text += *piece;
}

// Feeds the pieces one by one, moving the clock on between them, and returns the seconds it took.
double feed(RunLoop& loop, ManualClock& clock, AnswerStream::Continuation& pieces) {
    const auto start = Steady::now();
    for (int i = 0; i < kPieces; ++i) {
        pieces.yield("x");
        loop.runUntilIdle();
        clock.advance(kGap);
        loop.runUntilIdle();
    }
    pieces.finish();
    loop.runUntilIdle();
    return std::chrono::duration<double>(Steady::now() - start).count();
}

void StreamAnswerAgainstPlainAppends(benchmark::State& state) {
    state.SetLabel("AppState::streamAnswer (a run's streamed answer)");
    double published = 0;
    double plain = 0;
    int writes = 0;
    for (auto _ : state) {
        ManualClock clock;
        RunLoop loop(clock);
        auto launcher = makeLauncher(loop, clock);
        std::string last;
        writes = 0;
        auto subscription = launcher->changes().observe([&] {
            if (launcher->result() != last) {
                ++writes;
                last = launcher->result();
            }
        });
        {
            auto [stream, pieces] = AnswerStream::make();
            spawn(loop, launcher->streamAnswer(std::move(stream), ""));
            published += feed(loop, clock, pieces);
        }
        {
            auto [stream, pieces] = AnswerStream::make();
            auto text = std::make_shared<std::string>();
            spawn(loop, plainAppends(std::move(stream), text));
            plain += feed(loop, clock, pieces);
            benchmark::DoNotOptimize(text->size());
        }
        subscription.reset();
        launcher.reset();
        loop.runUntilIdle();
    }
    state.counters["ratio"] = plain > 0 ? published / plain : 0;
    state.counters["writes"] = writes;
    state.counters["goal_ratio"] = 2;
    state.counters["goal_writes"] = 31;
}
BENCHMARK(StreamAnswerAgainstPlainAppends)->Unit(benchmark::kMillisecond)->Iterations(3);

// 500 applications named as on a desktop (a few words each, many sharing a word) and 200 actions.
std::vector<InstalledApplication> installedApplications() {
    const char* words[] = {"Text",    "Editor", "Terminal", "Files",   "Calculator", "Image",  "Viewer",
                           "Music",   "Player", "Mail",     "Office",  "Writer",     "Sheets", "Settings",
                           "Monitor", "Disks",  "Maps",     "Weather", "Clocks",     "Notes",  "Camera",
                           "Video",   "Photos", "Fonts",    "Tweaks"};
    constexpr int kWords = sizeof(words) / sizeof(words[0]);
    std::vector<InstalledApplication> apps;
    for (int i = 0; i < 500; ++i) {
        const std::string name = std::string(words[i % kWords]) + " " + words[(i / kWords + i) % kWords] +
                                 (i % 3 == 0 ? " Über " : " ") + std::to_string(i);
        apps.push_back(
            {"/usr/share/applications/app" + std::to_string(i) + ".desktop", name, {"app"}, "", std::nullopt});
    }
    return apps;
}

std::vector<Action> launcherActions() {
    const char* verbs[] = {"Summarize", "Translate", "Explain", "Rewrite", "Shorten", "Fix grammar in", "Reply to"};
    std::vector<Action> actions;
    for (int i = 0; i < 200; ++i) {
        Action action;
        action.id = "action-" + std::to_string(i);
        action.title = std::string(verbs[i % 7]) + " text " + std::to_string(i);
        action.subtitle = "Does something useful";
        action.isEnabled = true;
        if (i % 10 == 0) action.alias = "t" + std::to_string(i);
        actions.push_back(std::move(action));
    }
    return actions;
}

// The counterpart: the same names filtered by an ASCII lower-case substring and sorted by bytes.
std::size_t plainVisible(const std::vector<InstalledApplication>& apps, const std::vector<Action>& actions,
                         const std::string& query, bool appsTab) {
    const std::string search = text::asciiLowercased(query);
    std::vector<std::string> names;
    for (const InstalledApplication& app : apps)
        if (text::asciiLowercased(app.name).find(search) != std::string::npos) names.push_back(app.name);
    std::sort(names.begin(), names.end());
    if (appsTab) return names.size();
    std::size_t count = names.size();
    for (const Action& action : actions)
        if (text::asciiLowercased(action.title).find(search) != std::string::npos) ++count;
    return count;
}

void BM_VisibleItemsPerKeystroke(benchmark::State& state) {
    state.SetLabel("LauncherListModel::visibleItems after each key");
    ManualClock clock;
    RunLoop loop(clock);
    SimulatedWorkspace workspace(clock);
    auto launcher = makeLauncher(loop, clock);
    LauncherListModel::Options listOptions;
    listOptions.state = launcher;
    listOptions.workspace = &workspace;
    listOptions.scan = [] { return std::vector<InstalledApplication>{}; };
    listOptions.locale = "en_US";
    LauncherListModel list(std::move(listOptions));
    const std::vector<InstalledApplication> apps = installedApplications();
    const std::vector<Action> actions = launcherActions();
    list.setApplications(apps);
    orvan::testing::AppStateStage(*launcher).library(actions);
    loop.runUntilIdle();

    // Typed one key at a time on each tab, the query cleared between words.
    const std::vector<std::string> words = {"text edi", "über 1", "term", "t1", "calculator 24"};
    double seconds = 0;
    double plainSeconds = 0;
    double worst = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const char* tab : {"quick", "bexil-apps"}) {
            orvan::testing::AppStateStage(*launcher).selectedTab(tab);
            for (const std::string& word : words) {
                for (std::size_t length = 1; length <= word.size(); ++length) {
                    // One key press types one whole character.
                    if (length < word.size() && (static_cast<unsigned char>(word[length]) & 0xC0) == 0x80) continue;
                    const std::string query = word.substr(0, length);
                    launcher->setQuery(query);
                    const auto start = Steady::now();
                    const std::vector<LauncherItem> items = list.visibleItems();
                    const double taken = std::chrono::duration<double>(Steady::now() - start).count();
                    const auto plainStart = Steady::now();
                    const std::size_t plain = plainVisible(apps, actions, query, tab[0] == 'b');
                    plainSeconds += std::chrono::duration<double>(Steady::now() - plainStart).count();
                    // The ASCII counterpart can only undercount (it does not fold "ü").
                    if (items.size() < plain) {
                        static std::string why;
                        why = "the list lost rows: \"" + query + "\" on " + tab + ": " + std::to_string(items.size()) +
                              " < " + std::to_string(plain);
                        state.SkipWithError(why.c_str());
                    }
                    benchmark::DoNotOptimize(items.data());
                    seconds += taken;
                    worst = std::max(worst, taken);
                    ++keys;
                }
            }
        }
    }
    state.counters["ms_per_key"] = seconds * 1e3 / static_cast<double>(keys);
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["plain_ms_per_key"] = plainSeconds * 1e3 / static_cast<double>(keys);
    state.counters["ratio_to_plain"] = plainSeconds > 0 ? seconds / plainSeconds : 0;
    state.counters["goal_ms"] = 2;
}
BENCHMARK(BM_VisibleItemsPerKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
