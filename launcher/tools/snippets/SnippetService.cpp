#include "launcher/tools/snippets/SnippetService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/Shortcut.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

Logger& snippetLog() {
    static Logger logger("ai.tallwick.orvan", "snippets");
    return logger;
}

// Keys that move, delete or confirm: what was typed before them no longer ends at the caret.
constexpr std::array<std::uint32_t, 24> kBreakingKeys = {
    0xff0d, 0xff8d, 0xff09, 0xfe20, 0xff08, 0xff1b, 0xffff, 0xff50, 0xff55, 0xff56, 0xff57, 0xff51,
    0xff52, 0xff53, 0xff54, 0xff95, 0xff96, 0xff97, 0xff98, 0xff99, 0xff9a, 0xff9b, 0xff9c, 0xff9f,
};

std::size_t utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xc0) != 0x80) units += byte >= 0xf0 ? 2 : 1;
    }
    return units;
}

}  // namespace

namespace snippets {

std::vector<TextSnippet> decode(const std::optional<Bytes>& stored) {
    if (!stored) return {};
    try {
        const nlohmann::json json = parseJson(*stored);
        if (!json.is_array()) return {};
        return json.get<std::vector<TextSnippet>>();
    } catch (const std::exception&) {
        snippetLog().notice("the stored snippets do not read; starting with none");
        return {};
    }
}

std::optional<Bytes> encode(const std::vector<TextSnippet>& list) {
    try {
        const std::string text = nlohmann::json(list).dump();
        return Bytes(text.begin(), text.end());
    } catch (const std::exception&) {
        return std::nullopt;  // text that is not UTF-8
    }
}

bool fieldAllows(FocusedField field) { return field != FocusedField::password; }

std::vector<std::string> pieces(std::string_view rest) {
    std::vector<std::string> out;
    std::string piece;
    std::size_t units = 0;
    while (!rest.empty()) {
        const std::string character = text::graphemePrefix(rest, 1);
        if (character.empty()) break;
        rest.remove_prefix(character.size());
        const std::size_t size = utf16Units(character);
        if (!piece.empty() && units + size > pieceUnits) {
            out.push_back(std::move(piece));
            piece.clear();
            units = 0;
        }
        piece += character;
        units += size;
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

TypingPlan replacement(const TextSnippet& snippet) {
    return TypingPlan{static_cast<int>(text::graphemeCount(snippet.keyword)), pieces(snippet.text)};
}

}  // namespace snippets

SnippetService::SnippetService(Options options) : options_(std::move(options)) {
    const std::optional<bool> enabled = options_.defaults.boolValue(snippets::enabledKey);
    enabled_ = enabled.value_or(true);
    snippets_ = snippets::decode(options_.defaults.data(snippets::storeKey));
}

SnippetService::~SnippetService() {
    *alive_ = false;
    cancelRetry();
    if (checkLimit_) options_.loop.cancel(*checkLimit_);
}

void SnippetService::setEnabled(bool enabled) {
    enabled_ = enabled;
    options_.defaults.set(snippets::enabledKey, enabled);
    if (enabled) {
        start();
    } else {
        stop();
    }
}

bool SnippetService::anyUsable() const {
    return std::any_of(snippets_.begin(), snippets_.end(),
                       [](const TextSnippet& s) { return s.enabled && s.isValid(); });
}

void SnippetService::start() {
    if (!enabled_) {
        status_.set(std::string(snippets::offStatus));
        return;
    }
    if (!accessGranted_) {
        status_.set(std::string(snippets::signInStatus));
        return;
    }
    if (running()) return;
    if (!anyUsable()) {
        status_.set(std::string(snippets::noSnippetStatus));
        return;
    }
    SnippetDesktop desktop = options_.connect ? options_.connect() : SnippetDesktop{};
    if (desktop.keys == nullptr || desktop.typing == nullptr) {
        status_.set(desktop.unavailable);
        scheduleRetry();
        return;
    }
    cancelRetry();
    desktop_ = desktop;
    watch_ = desktop_.keys->watch([this](const KeyActivity& activity) { handle(activity); });
    status_.set(std::string(snippets::readyStatus));
}

void SnippetService::stop() {
    cancelRetry();
    watch_.reset();
    desktop_ = {};
    endCheck();
    focused_.reset();
    status_.set(std::string(enabled_ ? snippets::signInStatus : snippets::offStatus));
}

void SnippetService::scheduleRetry() {
    if (retry_) return;
    retry_ = options_.loop.postAfter(seconds(snippets::retrySeconds), [this, alive = alive_] {
        if (!*alive) return;
        retry_.reset();
        start();  // schedules the next try while it still cannot start
    });
}

void SnippetService::cancelRetry() {
    if (retry_) options_.loop.cancel(*retry_);
    retry_.reset();
}

void SnippetService::upsert(TextSnippet snippet) {
    auto same =
        std::find_if(snippets_.begin(), snippets_.end(), [&](const TextSnippet& s) { return s.id == snippet.id; });
    if (same != snippets_.end()) {
        *same = std::move(snippet);
    } else {
        snippets_.push_back(std::move(snippet));
    }
    persist();
}

void SnippetService::remove(const UUID& id) {
    std::erase_if(snippets_, [&](const TextSnippet& s) { return s.id == id; });
    persist();
}

void SnippetService::persist() {
    if (std::optional<Bytes> data = snippets::encode(snippets_)) {
        options_.defaults.set(snippets::storeKey, std::move(*data));
    } else {
        snippetLog().error("the snippets could not be written; the change stays in memory");
    }
    matcher_.reset();
    start();
}

bool SnippetService::typesText(const KeyActivity& activity) const {
    return activity.kind == KeyActivity::Kind::keyDown && !activity.repeat &&
           std::find(kBreakingKeys.begin(), kBreakingKeys.end(), activity.keysym) == kBreakingKeys.end() &&
           (activity.modifiers & (Shortcut::command | Shortcut::control)) == 0 &&
           !(options_.ownWindowActive && options_.ownWindowActive());
}

void SnippetService::handle(const KeyActivity& activity) {
    if (!accessGranted_ || !enabled_) return;
    if (check_) {
        // While the focused field is read, the person's text keys in the same field go after the keyword: the
        // expansion takes them along. Anything else (a click, a key that moves or deletes, another program's key)
        // means the keyword no longer ends where they end.
        if (activity.kind == KeyActivity::Kind::modifiers) return;
        const bool along = !activity.synthetic && typesText(activity) && !activity.text.empty() &&
                           desktop_.typing->focusedWindow() == checkWindow_ &&
                           text::graphemeCount(typedMeanwhile_ + activity.text) <= snippets::meanwhileLimit;
        if (along) {
            typedMeanwhile_ += activity.text;
        } else {
            endCheck();
        }
        return;
    }
    // An expansion's own keys: they type the text, and never count.
    if (activity.synthetic && typing_) return;
    if (activity.kind == KeyActivity::Kind::modifiers) return;  // Shift for a capital is part of typing
    const bool counts = typesText(activity) && !typing_ && anyUsable();
    if (!counts) {
        matcher_.reset();
        return;
    }
    const std::uint64_t window = desktop_.typing->focusedWindow();
    if (window == 0) {
        matcher_.reset();
        return;
    }
    const MonotonicTime now = options_.clock.monotonicNow();
    if (focused_ != window || (lastTime_ && now - *lastTime_ > seconds(snippets::pauseSeconds))) matcher_.reset();
    focused_ = window;
    lastTime_ = now;
    if (activity.text.empty()) {
        matcher_.reset();
        return;
    }
    const std::optional<TextSnippet> match = matcher_.append(activity.text, snippets_);
    if (!match) return;
    expand(snippets::replacement(*match), window);
}

void SnippetService::expand(TypingPlan plan, std::uint64_t window) {
    typing_ = true;
    if (desktop_.fields == nullptr) {
        type(std::move(plan));  // no field can be told here (see fieldAllows)
        return;
    }
    const std::uint64_t check = ++checks_;
    check_ = check;
    checkWindow_ = window;
    typedMeanwhile_.clear();
    auto told = std::make_shared<std::function<void(FocusedField)>>(
        [this, alive = alive_, check, plan = std::move(plan)](FocusedField field) mutable {
            if (!*alive || check_ != check) return;  // ended meanwhile, or already told
            if (checkLimit_) options_.loop.cancel(*checkLimit_);
            checkLimit_.reset();
            if (!snippets::fieldAllows(field)) {
                snippetLog().notice("a keyword typed in a password field was left as typed");
                endCheck();
                return;
            }
            check_.reset();
            // The keys typed meanwhile reached the field after the keyword: they go, and come back after the text.
            if (!typedMeanwhile_.empty()) {
                const std::vector<std::string> after = snippets::pieces(typedMeanwhile_);
                plan.backspaces += static_cast<int>(text::graphemeCount(typedMeanwhile_));
                plan.pieces.insert(plan.pieces.end(), after.begin(), after.end());
                typedMeanwhile_.clear();
            }
            type(std::move(plan));
        });
    // A field that is not told in time is taken as one that cannot be told (see fieldAllows).
    checkLimit_ =
        options_.loop.postAfter(seconds(snippets::fieldReadSeconds), [told] { (*told)(FocusedField::unknown); });
    desktop_.fields->read(window, [told](FocusedField field) { (*told)(field); });
}

void SnippetService::type(TypingPlan plan) {
    desktop_.typing->type(std::move(plan), [this, alive = alive_](TypingResult result) {
        if (!*alive) return;
        typing_ = false;
        matcher_.reset();
        // Keywords are left as typed while the keys cannot be sent: the status says so until one is replaced.
        if (running())
            status_.set(
                std::string(result == TypingResult::failed ? snippets::typingFailedStatus : snippets::readyStatus));
        if (result == TypingResult::failed) snippetLog().notice("a snippet could not be typed");
        if (result == TypingResult::keyboardHeld) {
            snippetLog().notice("a keyword typed while another program held the keyboard was left as typed");
        }
    });
}

void SnippetService::endCheck() {
    if (check_) {
        check_.reset();
        typing_ = false;
    }
    if (checkLimit_) options_.loop.cancel(*checkLimit_);
    checkLimit_.reset();
    typedMeanwhile_.clear();
    matcher_.reset();
}

}  // namespace orvan
