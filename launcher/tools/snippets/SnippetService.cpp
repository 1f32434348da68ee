#include "launcher/tools/snippets/SnippetService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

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
constexpr std::uint32_t kBackSpace = 0xff08;
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kEnter = 0xff8d;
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

std::vector<TypedKey> keysOf(const TypingPlan& plan) {
    std::vector<TypedKey> keys;
    const auto press = [&keys](TypedKey::Kind kind, int times) {
        for (int i = 0; i < times; ++i) keys.push_back({kind, {}});
    };
    press(TypedKey::Kind::left, plan.leftBefore);
    press(TypedKey::Kind::backSpace, plan.backspaces);
    press(TypedKey::Kind::left, plan.leftAfter);
    press(TypedKey::Kind::right, plan.rightAfter);
    for (const std::string& piece : plan.pieces) {
        for (std::size_t at = 0; at < piece.size();) {
            std::size_t end = at + 1;
            while (end < piece.size() && (static_cast<unsigned char>(piece[end]) & 0xc0) == 0x80) ++end;
            keys.push_back({TypedKey::Kind::text, piece.substr(at, end - at)});
            at = end;
        }
    }
    press(TypedKey::Kind::right, plan.right);
    return keys;
}

TypingPlan correction(std::string_view field, std::string_view want) {
    const std::vector<std::string> have = text::graphemes(field);
    const std::vector<std::string> wanted = text::graphemes(want);
    std::size_t same = 0;
    while (same < have.size() && same < wanted.size() && have[same] == wanted[same]) ++same;
    std::string rest;
    for (std::size_t i = same; i < wanted.size(); ++i) rest += wanted[i];
    return TypingPlan{static_cast<int>(have.size() - same), pieces(rest)};
}

std::string FieldEnd::text() const {
    std::string all;
    for (const Cell& cell : cells) all += cell.text;
    return all;
}

void FieldEnd::apply(const TypedKey& key, bool person) {
    switch (key.kind) {
        case TypedKey::Kind::text: {
            // A scalar that joins the character before the caret (a combining mark) is part of it.
            if (caret > 0 && cells[caret - 1].person == person &&
                text::graphemeCount(cells[caret - 1].text + key.text) == 1) {
                cells[caret - 1].text += key.text;
                return;
            }
            cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(caret), Cell{key.text, person});
            ++caret;
            return;
        }
        case TypedKey::Kind::backSpace:
            if (caret > 0) {
                cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(caret - 1));
                --caret;
            }
            return;
        case TypedKey::Kind::left:
            if (caret > 0) --caret;
            return;
        case TypedKey::Kind::right:
            if (caret < cells.size()) ++caret;
            return;
    }
}

std::optional<FieldEnd::Move> FieldEnd::reorder() const {
    if (caret != cells.size()) return std::nullopt;
    // From the end: the person's last characters, the snippet's run before them, the person's run before that.
    std::size_t at = cells.size();
    const auto run = [&](bool person) {
        std::size_t n = 0;
        while (at > 0 && cells[at - 1].person == person) {
            --at;
            ++n;
        }
        return n;
    };
    const std::size_t after = run(true);
    const std::size_t ours = run(false);
    const std::size_t before = run(true);
    if (ours == 0 || before == 0) return std::nullopt;
    // The shorter run is typed again: the snippet's before the person's, or the person's after the snippet's.
    Move move;
    move.person = before < ours;
    std::string moved;
    for (std::size_t i = move.person ? at : at + before; i < (move.person ? at + before : at + before + ours); ++i)
        moved += cells[i].text;
    TypingPlan& plan = move.plan;
    plan.pieces = pieces(moved);
    if (move.person) {
        plan.leftBefore = static_cast<int>(after + ours);
        plan.backspaces = static_cast<int>(before);
        plan.rightAfter = static_cast<int>(ours);
        plan.right = static_cast<int>(after);
    } else {
        plan.leftBefore = static_cast<int>(after);
        plan.backspaces = static_cast<int>(ours);
        plan.leftAfter = static_cast<int>(before);
        plan.right = static_cast<int>(before + after);
    }
    return move;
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
    if (settleTimer_) options_.loop.cancel(*settleTimer_);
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
    // A typing on its way ends as sent: nothing is put in order after it.
    if (settleTimer_) options_.loop.cancel(*settleTimer_);
    settleTimer_.reset();
    typing_ = false;
    followed_ = false;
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
        // While the focused field is read, text keys (and line breaks) in the same field go after the keyword: the
        // expansion passes over them, another program's synthetic ones too (an on-screen keyboard, a remote desktop:
        // they reached the field after the keyword all the same). Anything else (a click, a key that moves or deletes,
        // a key in another window) means the keyword no longer ends where they end.
        if (activity.kind == KeyActivity::Kind::modifiers) return;
        const std::optional<std::string> text = carried(activity);
        const bool along = text && desktop_.typing->focus() == typingFocus_ &&
                           text::graphemeCount(typedMeanwhile_ + *text) <= snippets::meanwhileLimit;
        if (along) {
            typedMeanwhile_ += *text;
        } else {
            endCheck();
        }
        return;
    }
    // An expansion's own keys type the text and never count; the person's keys meanwhile are followed.
    if (typing_) {
        whileTyping(activity);
        return;
    }
    if (activity.kind == KeyActivity::Kind::modifiers) return;  // Shift for a capital is part of typing
    const bool counts = typesText(activity) && anyUsable();
    if (!counts) {
        matcher_.reset();
        return;
    }
    const KeyFocus focus = desktop_.typing->focus();
    if (!focus.known()) {
        matcher_.reset();
        return;
    }
    const MonotonicTime now = options_.clock.monotonicNow();
    if (focused_ != focus || (lastTime_ && now - *lastTime_ > seconds(snippets::pauseSeconds))) matcher_.reset();
    focused_ = focus;
    lastTime_ = now;
    if (activity.text.empty()) {
        matcher_.reset();
        return;
    }
    const std::optional<TextSnippet> match = matcher_.append(activity.text, snippets_);
    if (!match) return;
    expand(*match, focus);
}

void SnippetService::expand(const TextSnippet& snippet, KeyFocus focus) {
    typing_ = true;
    typingFocus_ = focus;
    if (desktop_.fields == nullptr) {
        replace(snippet.keyword, snippet.text, {});  // no field can be told here (see fieldAllows)
        return;
    }
    const std::uint64_t check = ++checks_;
    check_ = check;
    typedMeanwhile_.clear();
    auto told = std::make_shared<std::function<void(FocusedField)>>(
        [this, alive = alive_, check, keyword = snippet.keyword, text = snippet.text](FocusedField field) {
            if (!*alive || check_ != check) return;  // ended meanwhile, or already told
            if (checkLimit_) options_.loop.cancel(*checkLimit_);
            checkLimit_.reset();
            if (!snippets::fieldAllows(field)) {
                snippetLog().notice("a keyword typed in a password field was left as typed");
                endCheck();
                return;
            }
            // The read took a while: a window or popup that took the focus meanwhile is sent none of the keys.
            if (desktop_.typing->focus() != typingFocus_) {
                snippetLog().notice("a keyword was left as typed: another window took the focus as its field was read");
                endCheck();
                return;
            }
            check_.reset();
            const std::string after = std::exchange(typedMeanwhile_, {});
            replace(keyword, text, after);
        });
    // A field that is not told in time is taken as one that cannot be told (see fieldAllows).
    checkLimit_ =
        options_.loop.postAfter(seconds(snippets::fieldReadSeconds), [told] { (*told)(FocusedField::unknown); });
    desktop_.fields->read(focus.window != 0 ? focus.window : focus.input,
                          [told](FocusedField field) { (*told)(field); });
}

void SnippetService::replace(const std::string& keyword, const std::string& text, const std::string& after) {
    // The keys typed after the keyword reached the field too: the caret passes over them to the keyword, and back
    // after the text, so that they stay as typed and follow it.
    const std::vector<std::string> kept = text::graphemes(after);
    TypingPlan plan = snippets::replacement(TextSnippet{{}, keyword, text, true});
    plan.leftBefore = static_cast<int>(kept.size());
    plan.right = static_cast<int>(kept.size());
    field_ = {};
    for (const std::string& c : text::graphemes(keyword)) field_.cells.push_back({c, false});
    for (const std::string& c : kept) field_.cells.push_back({c, true});
    field_.caret = field_.cells.size();
    text_ = text;
    person_ = after;
    carried_ = kept.size();
    followed_ = true;
    type(std::move(plan));
}

void SnippetService::type(TypingPlan plan, bool person) {
    // Only where the keyword was typed: the typing stops where the focus moves (another window, a popup).
    plan.into = typingFocus_;
    ownKeys_ = snippets::keysOf(plan);
    for (snippets::TypedKey& key : ownKeys_) key.person = person && key.kind == snippets::TypedKey::Kind::text;
    ownSeen_ = 0;
    sent_ = false;
    desktop_.typing->type(std::move(plan), [this, alive = alive_](TypingResult result) {
        if (!*alive || !typing_) return;
        if (result == TypingResult::focusMoved) {
            snippetLog().notice("a snippet's typing stopped where the focus moved: what was left of it was not typed");
        }
        if (result != TypingResult::typed) {
            finishTyping(result);
            return;
        }
        sent_ = true;
        if (ownSeen_ == ownKeys_.size()) {
            settle();
            return;
        }
        // Keys not seen come back leave the field unknown: it stays as it is.
        settleTimer_ = options_.loop.postAfter(seconds(snippets::ownKeysSeconds), [this, alive] {
            if (!*alive) return;
            settleTimer_.reset();
            followed_ = false;
            settle();
        });
    });
}

bool SnippetService::ownKey(const KeyActivity& activity) const {
    // Only while the typing's keys are still to come back, and only the kind that comes next (another program
    // may type on the same codes: they keep their characters after a typing).
    if (ownSeen_ >= ownKeys_.size() || activity.kind != KeyActivity::Kind::keyDown || !activity.synthetic) return false;
    using Kind = snippets::TypedKey::Kind;
    const Kind kind = activity.keysym == kBackSpace ? Kind::backSpace
                      : activity.keysym == kLeft    ? Kind::left
                      : activity.keysym == kRight   ? Kind::right
                                                    : Kind::text;
    return kind == ownKeys_[ownSeen_].kind && desktop_.typing->typesWith(activity.keycode);
}

std::optional<std::string> SnippetService::carried(const KeyActivity& activity) const {
    const bool lineBreak = activity.keysym == kReturn || activity.keysym == kEnter;
    if (lineBreak && activity.kind == KeyActivity::Kind::keyDown && !activity.repeat &&
        (activity.modifiers & (Shortcut::command | Shortcut::control)) == 0) {
        return std::string("\n");
    }
    if (!typesText(activity) || activity.text.empty()) return std::nullopt;
    return activity.text;
}

void SnippetService::whileTyping(const KeyActivity& activity) {
    if (activity.kind == KeyActivity::Kind::modifiers) return;
    if (ownKey(activity)) {
        const snippets::TypedKey& key = ownKeys_[ownSeen_++];
        field_.apply(key, key.person);
        if (sent_ && ownSeen_ == ownKeys_.size() && settleTimer_) settle();
        return;
    }
    if (!followed_) return;
    // The person's text in the same field lands where the caret is: it is put after the text later.
    const std::optional<std::string> text = carried(activity);
    const bool along = text && desktop_.typing->focus() == typingFocus_ &&
                       carried_ + text::graphemeCount(*text) <= snippets::meanwhileLimit;
    if (!along) {
        followed_ = false;
        if (sent_ && ownSeen_ == ownKeys_.size()) finishTyping(TypingResult::typed);
        return;
    }
    for (const std::string& c : text::graphemes(*text)) field_.apply({snippets::TypedKey::Kind::text, c}, true);
    person_ += *text;
    carried_ += text::graphemeCount(*text);
    // Waiting for a pause: each key starts the wait again.
    if (sent_ && ownSeen_ == ownKeys_.size()) settle();
}

void SnippetService::settle() {
    if (settleTimer_) options_.loop.cancel(*settleTimer_);
    settleTimer_.reset();
    const auto done = [this] {
        return !followed_ || (field_.text() == text_ + person_ && field_.caret == field_.cells.size());
    };
    if (done()) {
        if (!expandCarried()) finishTyping(TypingResult::typed);
        return;
    }
    settleTimer_ = options_.loop.postAfter(seconds(snippets::quietSeconds), [this, alive = alive_, done] {
        if (!*alive) return;
        settleTimer_.reset();
        if (done()) {
            if (!expandCarried()) finishTyping(TypingResult::typed);
            return;
        }
        // Worth the person's notice when their keys broke into the snippet's own text; keys that only came out of
        // their order after it are mended quietly.
        const std::string field = field_.text();
        if (field.compare(0, text_.size(), text_) != 0) {
            snippetLog().notice("keys typed while a snippet was typed are put after it");
        } else {
            snippetLog().debug("keys typed while a snippet was typed are put after it");
        }
        // The snippet's characters go before the person's one run at a time, the shorter run typed again on the
        // other side; what cannot be mended so (the caret not at the end, a character of the person's deleted) is
        // typed again from where the two part.
        if (std::optional<snippets::FieldEnd::Move> move = field_.reorder()) {
            type(std::move(move->plan), move->person);
        } else if (field_.caret == field_.cells.size()) {
            type(snippets::correction(field, text_ + person_));
        } else {
            finishTyping(TypingResult::typed);
        }
    });
}

bool SnippetService::expandCarried() {
    if (!followed_ || person_.empty()) return false;
    SnippetMatcher matcher;
    const std::vector<std::string> typed = text::graphemes(person_);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::optional<TextSnippet> match = matcher.append(typed[i], snippets_);
        if (!match) continue;
        std::string after;
        for (std::size_t j = i + 1; j < typed.size(); ++j) after += typed[j];
        // The same field, just told: the keyword is replaced as one typed there now would be.
        if (settleTimer_) options_.loop.cancel(*settleTimer_);
        settleTimer_.reset();
        replace(match->keyword, match->text, after);
        return true;
    }
    return false;
}

void SnippetService::finishTyping(TypingResult result) {
    if (settleTimer_) options_.loop.cancel(*settleTimer_);
    settleTimer_.reset();
    typing_ = false;
    followed_ = false;
    ownKeys_.clear();
    ownSeen_ = 0;
    field_ = {};
    text_.clear();
    person_.clear();
    matcher_.reset();
    // Keywords are left as typed while the keys cannot be sent: the status says so until one is replaced.
    if (running())
        status_.set(std::string(result == TypingResult::failed ? snippets::typingFailedStatus : snippets::readyStatus));
    if (result == TypingResult::failed) snippetLog().notice("a snippet could not be typed");
    if (result == TypingResult::keyboardHeld) {
        snippetLog().notice("a keyword typed while another program held the keyboard was left as typed");
    }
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
