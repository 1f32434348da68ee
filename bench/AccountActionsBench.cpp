// The account's actions: the first publish of a 500-action cache file against a plain JSON parse of the same
// bytes; the shortcut check of a recorded key against 500 actions and the app's keys against a plain scan of
// the same shortcuts; and the plan of 200 local switches against 500 Mac actions. Each prints its time and,
// where there is a counterpart, the ratio.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "core/actions/ActionShortcut.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/LocalSwitches.h"

namespace {

using namespace orvan;
using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::vector<AccountAction> actions(std::size_t count) {
    std::vector<AccountAction> list;
    for (std::size_t i = 0; i < count; ++i) {
        AccountAction a = AccountAction::make("p-" + std::to_string(i), ActionPlace::mac, ActionOwner::personal,
                                              "Action number " + std::to_string(i));
        a.description = "What it does, in one line of about fifty characters";
        a.instructions = std::string(600, 'x') + " {{input}}";
        a.code = std::string(1, static_cast<char>('a' + i % 26)) + static_cast<char>('a' + (i / 26) % 26);
        a.shortcut = "cmd+shift+" + std::to_string(i);
        a.revision = static_cast<std::int64_t>(i);
        list.push_back(std::move(a));
    }
    return list;
}

void FirstPublishFromCache(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvan-actions-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    nlohmann::json json = nlohmann::json::array();
    for (const AccountAction& a : actions(500)) json.push_back(a);
    const std::string bytes = json.dump();
    std::ofstream(folder / AccountActionsStore::cacheFileName("iss|sub")) << bytes;
    double publishSeconds = 0;
    double parseSeconds = 0;
    for (auto _ : state) {
        ManualClock clock;
        RunLoop loop(clock);
        // No device token: the load publishes the cache and stops before the network.
        AccountActionsStore store(
            {.session =
                 [] {
                     return std::optional(AccountActionsStore::Session{"iss", "sub", std::nullopt});
                 },
             .deviceToken = []() -> Task<std::optional<std::string>> { co_return std::nullopt; },
             .backend = [] { return std::optional<OrvanBackend>(); }},
            folder, nullptr, loop);
        auto t0 = Clock::now();
        loop.runUntilDone(store.reload());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
        auto t2 = Clock::now();
        if (store.actions().size() != 500) state.SkipWithError("the cache was not published");
        publishSeconds += secondsOf(t1 - t0);
        parseSeconds += secondsOf(t2 - t1);
    }
    std::filesystem::remove_all(folder);
    state.counters["publish_ms"] = publishSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio_to_parse"] = publishSeconds / parseSeconds;  // goal: at most 1.5
}
BENCHMARK(FirstPublishFromCache)->Unit(benchmark::kMillisecond);

void ShortcutCheckAgainst500(benchmark::State& state) {
    const std::vector<AccountAction> list = actions(500);
    const std::map<std::string, std::string> appKeys = actionEditorAppKeys({});
    double checkSeconds = 0;
    double scanSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const auto normal = ActionShortcut::normalize("ctrl+alt+cmd+shift+q");
        benchmark::DoNotOptimize(ActionShortcut::conflict(normal, std::nullopt, list, appKeys));
        auto t1 = Clock::now();
        bool found = false;
        for (const AccountAction& a : list) found = found || a.shortcut == normal;
        benchmark::DoNotOptimize(found);
        auto t2 = Clock::now();
        checkSeconds += secondsOf(t1 - t0);
        scanSeconds += secondsOf(t2 - t1);
    }
    state.counters["check_us"] = checkSeconds * 1e6 / static_cast<double>(state.iterations());  // goal: under 50
    state.counters["ratio_to_scan"] = checkSeconds / scanSeconds;
}
BENCHMARK(ShortcutCheckAgainst500)->Unit(benchmark::kMicrosecond);

void PlanOf200SwitchesAgainst500(benchmark::State& state) {
    const std::vector<AccountAction> list = actions(500);
    std::map<std::string, AppConfig::ActionOverride> overrides;
    for (int i = 0; i < 200; ++i) {
        const std::string key = i % 2 == 0 ? "p-" + std::to_string(i * 2) : "p-local-" + std::to_string(i);
        overrides[key] = {.isEnabled = false, .hotkey = AppConfig::ActionHotkey{"k", {"command", "option"}}};
    }
    double planSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(LocalSwitches::plan(LocalSwitches::held(overrides), list));
        planSeconds += secondsOf(Clock::now() - t0);
    }
    state.counters["plan_ms"] = planSeconds * 1000 / static_cast<double>(state.iterations());  // goal: under 2
}
BENCHMARK(PlanOf200SwitchesAgainst500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
