// The shipped status-text document against every key that the job states, delivery steps and activity
// badges can produce: each must have a text, and the text's placeholders must be exactly the parameters the
// producing code passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/Json.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/DeliverySteps.h"
#include "core/jobs/ItemActivity.h"
#include "core/jobs/JobState.h"
#include "core/jobs/ServerJobMapping.h"
#include "orvan/BuildInfo.h"

namespace orvan {
namespace {

using Words = std::vector<std::optional<std::string>>;

// Every key produced, with each set of parameter names it came with.
struct Produced {
    std::map<std::string, std::set<std::set<std::string>>> keys;

    void add(const CopyRef& ref) {
        std::set<std::string> names;
        for (const auto& [name, value] : ref.params) names.insert(name);
        keys[ref.key].insert(std::move(names));
    }
    void add(const std::optional<CopyRef>& ref) {
        if (ref) add(*ref);
    }
};

std::filesystem::path sourceDir() {
    const char* source = std::getenv("ORVAN_SOURCE_DIR");
    return std::filesystem::path(source ? source : ORVAN_SOURCE_DIR);
}

std::filesystem::path documentPath() { return sourceDir() / "resources" / "copy" / "copy.json"; }

// The string literals of a producer's source file. The key rules compare their inputs with literal words and
// spell keys from literal pieces, so feeding the producers every literal of their own source reaches every
// key they can produce, also after a word is added there, without a list of words kept here.
std::set<std::string> literalsOf(const char* file) {
    const Bytes bytes = readFile(sourceDir() / "core" / "jobs" / file, 1 << 20);
    const std::string text(bytes.begin(), bytes.end());
    std::set<std::string> literals;
    for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
        std::size_t close = open + 1;
        while (close < text.size() && text[close] != '"' && text[close] != '\n') close += text[close] == '\\' ? 2 : 1;
        if (close >= text.size() || text[close] != '"') continue;
        literals.insert(text.substr(open + 1, close - open - 1));
        open = close;
    }
    return literals;
}

// The single words among a file's literals ("network", "sending_audio"), plus no word at all and a word that
// no rule knows.
Words wordsOf(std::initializer_list<const char*> files) {
    std::set<std::string> words{"unknown_word"};
    for (const char* file : files) {
        for (const std::string& literal : literalsOf(file)) {
            const bool word = !literal.empty() &&
                              literal.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") == std::string::npos;
            if (word) words.insert(literal);
        }
    }
    Words result{std::nullopt};
    result.insert(result.end(), words.begin(), words.end());
    return result;
}

// Whole keys among a file's literals ("state.finished.length"): the notes a producer gives finished states.
std::vector<std::string> keysOf(const char* file) {
    std::vector<std::string> keys;
    for (const std::string& literal : literalsOf(file)) {
        const bool key = literal.find('.') != std::string::npos && literal.back() != '.' &&
                         literal.find_first_not_of("abcdefghijklmnopqrstuvwxyz_.") == std::string::npos;
        if (key) keys.push_back(literal);
    }
    return keys;
}

// Job states that reach every branch of the key rules: each text field given each word on its own, and the
// waiting rules' reason, place and capacity bound together.
std::vector<JobState> stateGrid(const Words& words) {
    std::vector<JobState> states;
    for (JobPhase phase : allJobPhases()) {
        for (const auto& word : words) {
            for (int field = 0; field < 5; ++field) {
                JobState s;
                s.phase = phase;
                s.progress = JobProgress{1, 3, "parts"};
                std::optional<std::string>* fields[] = {&s.reason, &s.step, &s.cause, &s.kind, &s.code};
                *fields[field] = word;
                states.push_back(s);
            }
            for (std::optional<std::int64_t> place : {std::optional<std::int64_t>{1}, std::optional<std::int64_t>{3}}) {
                for (auto bound : {std::optional<CapacityBound>{}, std::optional<CapacityBound>{CapacityBound::account},
                                   std::optional<CapacityBound>{CapacityBound::platform}}) {
                    JobState s;
                    s.phase = phase;
                    s.reason = word;
                    s.place = place;
                    s.capacity = bound;
                    states.push_back(s);
                }
            }
        }
    }
    for (const std::string& note : keysOf("ServerJobMapping.cpp")) {
        JobState s = JobState::finished();
        s.note = note;
        states.push_back(s);
    }
    return states;
}

void addDeliverySteps(Produced& produced, const Words& words) {
    auto add = [&](const DeliverySteps& steps) {
        if (steps.saved) produced.add(steps.saved->copy);
        for (const auto* step : {&steps.audio, &steps.transcript, &steps.actions}) produced.add(step->copy);
    };
    const std::string thisDevice = "mac-1";
    // What this Mac holds: the audio's safety and the four flags.
    for (const auto& safety : words) {
        for (int flags = 0; flags < 16; ++flags) {
            DeliverySteps::Local local;
            local.holdsAudio = flags & 1;
            local.capturing = flags & 2;
            local.offlineRecording = flags & 4;
            local.allRangesStored = flags & 8;
            local.safety = safety.value_or("");
            add(DeliverySteps::compute(thisDevice, local, std::nullopt));
        }
    }
    // The local delivery job, in each phase with each reason.
    for (JobPhase phase : allJobPhases()) {
        for (const auto& reason : words) {
            DeliverySteps::Local local;
            local.holdsAudio = true;
            local.deliveryJob = DeliverySteps::Local::DeliveryJob{phase, reason, "code", 40, 1, 3};
            add(DeliverySteps::compute(thisDevice, local, std::nullopt));
        }
    }
    // The service's report: its audio state against its transcript and actions states, from this device or
    // another, with and without the audio on this Mac.
    for (const auto& audio : words) {
        for (const auto& other : words) {
            for (const auto& device : std::vector<std::optional<std::string>>{std::nullopt, thisDevice, "mac-2"}) {
                DeliverySteps::Server report;
                report.audioSent.state = audio.value_or("");
                report.audioSent.onDeviceID = device;
                report.transcript.state = other.value_or("");
                report.actions.state = other.value_or("");
                for (bool holdsAudio : {false, true}) {
                    DeliverySteps::Local local;
                    local.holdsAudio = holdsAudio;
                    add(DeliverySteps::compute(thisDevice, local, report));
                }
            }
        }
    }
}

void addBadges(Produced& produced, const std::vector<JobState>& states, const Words& words) {
    auto add = [&](const std::optional<CopyRef>& ref) { produced.add(ref); };
    const TimePoint now{};
    for (auto surface : {ItemActivity::Surface::sidebar, ItemActivity::Surface::recordings}) {
        for (const auto& state : states) {
            add(ItemActivity::badge(ItemActivity::Local{{}, {}, {state}}, std::nullopt, std::nullopt, now, std::nullopt,
                                    surface));
        }
        add(ItemActivity::badge(ItemActivity::Local{"01:00", {}, {}}, std::nullopt, std::nullopt, now, std::nullopt,
                                surface));
        add(ItemActivity::badge(ItemActivity::Local{{}, "disk", {}}, std::nullopt, std::nullopt, now, std::nullopt,
                                surface));
        add(ItemActivity::badge(ItemActivity::Local::none(), std::nullopt, "op", now, std::nullopt, surface));
        for (const auto& reportState : words) {
            for (const auto& word : words) {
                const auto state = reportState.value_or("");
                add(ItemActivity::badge(ItemActivity::Local::none(), ItemActivity::Server::make(state, word),
                                        std::nullopt, now, "Studio", surface));
                add(ItemActivity::badge(ItemActivity::Local::none(), ItemActivity::Server::make(state, {}, word),
                                        std::nullopt, now, std::nullopt, surface));
            }
        }
    }
}

// Placeholders that some ways of producing a key leave unfilled. Callers outside the job manager fill the
// first two: the launcher and the research view give a running research step its "elapsed" time (and take
// " · {elapsed}" out when they have none), the chat gives a failed turn its "reason". The job badges give the
// threads and walkthrough keys without the counts that only the service's reports carry, and a state waiting
// in the server's queue that a capacity bound holds back gives the numbered queue key without its count.
const std::map<std::string, std::set<std::string>> kNotAlwaysGiven = {
    {"step.research_running", {"elapsed"}},
    {"state.failed.generic", {"reason"}},
    {"badge.working.threads", {"n"}},
    {"badge.working.walkthrough_sections", {"done", "total"}},
    {"state.waiting.server_queue.place", {"n"}},
};

TEST(CopyResourceTests, EveryProducibleKeyHasATextWithExactlyTheParametersItIsGiven) {
    const auto bytes = readFile(documentPath(), 1 << 20);
    const CopyTable table(bytes, "macos");

    Produced produced;
    const auto states = stateGrid(wordsOf({"JobState.cpp", "ItemActivity.cpp"}));
    for (const auto& state : states) produced.add(state.words());
    addDeliverySteps(produced, wordsOf({"DeliverySteps.cpp"}));
    addBadges(produced, states, wordsOf({"ItemActivity.cpp"}));

    for (const auto& [key, parameterSets] : produced.keys) {
        if (!table.contains(key)) {
            ADD_FAILURE() << "no text for " << key;
            continue;
        }
        const auto placeholders = CopyTable::placeholders(table.words().at(key));
        std::set<std::string> written(placeholders.begin(), placeholders.end());
        const auto found = kNotAlwaysGiven.find(key);
        const std::set<std::string> optional = found == kNotAlwaysGiven.end() ? std::set<std::string>{} : found->second;
        for (const auto& names : parameterSets) {
            // Every parameter given is shown, and every placeholder is given (or listed above).
            std::set<std::string> missing;
            for (const auto& name : written) {
                if (names.count(name) == 0 && optional.count(name) == 0) missing.insert(name);
            }
            std::set<std::string> unshown;
            for (const auto& name : names) {
                if (written.count(name) == 0) unshown.insert(name);
            }
            EXPECT_TRUE(missing.empty() && unshown.empty())
                << key << ": \"" << table.words().at(key)
                << "\" has placeholders nobody fills: " << ::testing::PrintToString(missing)
                << ", parameters it does not show: " << ::testing::PrintToString(unshown);
        }
    }
    // The grids reached every family of keys.
    for (const char* family :
         {"state.waiting.slot.place", "state.waiting.capacity.account", "step.indexing",
          "delivery.audio.in_progress.remote", "delivery.transcript.done.expired", "badge.working.walkthrough_sections",
          "badge.waiting.device", "state.finished.length", "state.attention.taken_over", "badge.ready"}) {
        EXPECT_TRUE(produced.keys.count(family) != 0) << family;
    }
}

TEST(CopyResourceTests, EveryListedKeyHasAText) {
    const auto bytes = readFile(documentPath(), 1 << 20);
    const CopyTable table(bytes, "macos");
    const nlohmann::json document = parseJson(bytes);
    for (const auto& [key, entry] : document.at("keys").items()) EXPECT_TRUE(table.contains(key)) << key;
}

// A key's text for a count of one shows the same values as its other text, and its count is one of them.
TEST(CopyResourceTests, SingularTextsShowTheSameValuesAsTheirPluralOnes) {
    const auto bytes = readFile(documentPath(), 1 << 20);
    const nlohmann::json document = parseJson(bytes);
    int singular = 0;
    for (const auto& [key, entry] : document.at("keys").items()) {
        if (!entry.contains("one")) continue;
        ++singular;
        const auto plural = CopyTable::placeholders(entry.at("en").get<std::string>());
        const auto one = CopyTable::placeholders(entry.at("one").get<std::string>());
        EXPECT_EQ(std::set<std::string>(one.begin(), one.end()), std::set<std::string>(plural.begin(), plural.end()))
            << key;
        const std::string count = entry.value("count", std::string("n"));
        EXPECT_NE(std::find(plural.begin(), plural.end(), count), plural.end()) << key << " counts " << count;
    }
    EXPECT_GE(singular, 1);
}

// Whatever a caller leaves out, no text a person reads shows a raw "{name}": every key of the document,
// resolved with no parameters, is free of placeholders, and a given parameter still shows.
TEST(CopyResourceTests, NoTextShowsAPlaceholderWhenItsValueIsMissing) {
    const auto bytes = readFile(documentPath(), 1 << 20);
    const CopyTable table(bytes, "macos");
    for (const std::string& key : table.keys()) {
        const std::string shown = table.words(key, {});
        EXPECT_TRUE(CopyTable::placeholders(shown).empty()) << key << ": \"" << shown << "\"";
        EXPECT_FALSE(shown.empty()) << key;
        EXPECT_FALSE(shown.ends_with(" ")) << key << ": \"" << shown << "\"";
    }
    EXPECT_EQ(table.words("state.failed.generic", {}), "Something went wrong");
    EXPECT_EQ(table.words(CopyRef("state.failed.generic", {{"reason", CopyValue::text("timeout")}})),
              "Something went wrong \u00b7 timeout");
    EXPECT_EQ(table.words("step.research_running", {}), "Researching");
}

// The texts are this desktop's: no text, label or device value of any device names the Mac ("macos", the
// platform's id on the wire, is a name and stays), and each kind of device has its label.
TEST(CopyResourceTests, NoTextNamesTheMacAndEachDeviceHasItsLabel) {
    const auto bytes = readFile(documentPath(), 1 << 20);
    std::vector<std::pair<std::string, const nlohmann::json*>> open = {{"", nullptr}};
    const nlohmann::json document = parseJson(bytes);
    open.back().second = &document;
    int texts = 0;
    while (!open.empty()) {
        const auto [where, value] = open.back();
        open.pop_back();
        if (value->is_object()) {
            for (const auto& [name, member] : value->items()) open.emplace_back(where + "/" + name, &member);
        } else if (value->is_string()) {
            ++texts;
            const std::string text = value->get<std::string>();
            for (const char* word : {"Mac", "macOS"}) {
                for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
                    const auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
                    const std::size_t end = at + std::strlen(word);
                    EXPECT_FALSE((at == 0 || !isLetter(text[at - 1])) && (end == text.size() || !isLetter(text[end])))
                        << where << ": \"" << text << "\"";
                }
            }
        }
    }
    EXPECT_GT(texts, 100);
    const CopyTable table(bytes, "macos");
    EXPECT_EQ(table.label("macos"), "Computer");
    EXPECT_EQ(table.label("linux"), "Computer");
    EXPECT_EQ(table.label("ios"), "iPhone");
    EXPECT_EQ(table.label("extension"), "Web");
}

TEST(CopyResourceTests, TheDocumentLoadsAndResolvesGivenTexts) {
    auto table = CopyTable::load(documentPath().string(), "macos");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->words(CopyRef("recorder.stop.other", {{"reason", CopyValue::text("disk full")}})),
              "The recording stopped · disk full");
    EXPECT_EQ(table->words("state.waiting.network.research", {}), "Waiting for a connection");
    EXPECT_EQ(table->words(CopyRef("state.waiting.slot.place", {{"n", CopyValue::number(2)}})),
              "Waiting for capacity · 2 ahead");
    EXPECT_EQ(table->words(CopyRef("delivery.transcript.done", {{"n", CopyValue::number(1)}})), "Done · 1 passage");
    EXPECT_EQ(table->words(CopyRef("delivery.transcript.done", {{"n", CopyValue::number(4)}})), "Done · 4 passages");
    // A key without a text shows as the key itself.
    EXPECT_EQ(table->words("no.such.key", {}), "no.such.key");
}

}  // namespace
}  // namespace orvan
