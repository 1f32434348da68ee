#pragma once

// Text snippets: a keyword typed in another app is replaced by its stored text. The service keeps the
// person's snippet list and its switch, follows the keys typed into the focused window (raw key events, which
// take nothing from anyone), and when a keyword has just been completed it asks what kind of field has the
// focus and, unless it is a password field, types BackSpaces over the keyword (the completing key has reached
// the app too) and then the snippet's text. Keys the person typed after the keyword stay as typed and follow the
// text: the caret passes over them to the keyword and back, and keys that land inside the text while it is typed
// are put after it once the person pauses. Typed keys stay in memory only and are never logged. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "launcher/foundation/TextSnippet.h"
#include "os/accessibility/FocusedField.h"
#include "os/hotkeys/KeyActivity.h"
#include "os/hotkeys/TextTyping.h"

namespace orvan {

class RunLoop;
class UserDefaults;

namespace snippets {
inline constexpr std::string_view enabledKey = "snippets.enabled";
inline constexpr std::string_view storeKey = "bexil.snippets";
inline constexpr std::string_view offStatus = "Snippets are off.";
inline constexpr std::string_view signInStatus = "Sign in with your Orvan Account to use snippets.";
inline constexpr std::string_view noSnippetStatus = "Add a snippet to start expanding text.";
inline constexpr std::string_view readyStatus = "Ready. Keywords expand in other apps without opening Orvan.";
inline constexpr std::string_view typingFailedStatus =
    "Keywords are left as typed: Orvan could not type into the app. It tries again with the next keyword.";
// How long an expansion waits for the focused field to be told, and the most characters typed meanwhile that it
// takes along.
inline constexpr double fieldReadSeconds = 1.0;
inline constexpr std::size_t meanwhileLimit = 64;
// How long an expansion waits for its own keys to come back once they are sent, and the pause in the person's
// typing it waits for before it puts keys typed between its own back in order.
inline constexpr double ownKeysSeconds = 0.5;
inline constexpr double quietSeconds = 0.25;
// Keys typed more than this far apart do not make one keyword.
inline constexpr double pauseSeconds = 10.0;
inline constexpr double retrySeconds = 3.0;
// The most UTF-16 code units typed as one piece.
inline constexpr std::size_t pieceUnits = 20;

// The stored list ("bexil.snippets": a JSON array of {"id", "keyword", "text", "enabled"}); none when it is
// absent or does not decode as a whole.
std::vector<TextSnippet> decode(const std::optional<Bytes>& stored);
std::optional<Bytes> encode(const std::vector<TextSnippet>& list);
// What replaces a keyword just completed: one BackSpace a keyword character (the completing key has been
// typed), then the text in pieces of at most 20 UTF-16 units, a character never split (one longer than that
// forms a piece alone).
TypingPlan replacement(const TextSnippet& snippet);
// Text in such pieces.
std::vector<std::string> pieces(std::string_view text);
// Whether a keyword may be replaced in the focused field: never in a password field. A field that cannot be
// told (an app that is not on the accessibility bus, one that does not answer in time, no bus at all) is
// taken as an ordinary one, as every reader of another app takes what it cannot read as none: most apps are
// not on the bus. A password prompt or a screen locker holding the keyboard is refused by the typing's own
// probe just before it types.
bool fieldAllows(FocusedField field);

// One key of a plan as it comes back on the desktop's key stream.
struct TypedKey {
    enum class Kind { text, backSpace, left, right };
    Kind kind = Kind::text;
    std::string text;     // one Unicode scalar (UTF-8), for `text`
    bool person = false;  // for `text`: one of the person's characters, typed again after the snippet's

    bool operator==(const TypedKey&) const = default;
};
// The keys of a plan in the order they are typed.
std::vector<TypedKey> keysOf(const TypingPlan& plan);
// What turns the end of a field that holds `field` into `want`: BackSpaces back to where they part, then the
// rest of `want` in pieces.
TypingPlan correction(std::string_view field, std::string_view want);

// The end of a field from a keyword on, as the keys seen so far left it: its characters, each the snippet's (the
// keyword's and the text's) or the person's, and the caret among them.
struct FieldEnd {
    struct Cell {
        std::string text;  // one character
        bool person = false;
    };
    std::vector<Cell> cells;
    std::size_t caret = 0;

    std::string text() const;
    // A key seen: typed at the caret (the person's or the snippet's), a BackSpace, or a caret move.
    void apply(const TypedKey& key, bool person);
    // What puts the last run of the snippet's characters that came after some of the person's back before those:
    // the shorter of the two runs is deleted and typed again on the other side of the longer, which is passed
    // over. None when the snippet's characters all come first or the caret is not at the end.
    struct Move {
        TypingPlan plan;
        bool person = false;  // the plan types the person's characters again
    };
    std::optional<Move> reorder() const;
};
}  // namespace snippets

// The desktop's keys and typing, when this session offers them.
struct SnippetDesktop {
    KeyActivitySource* keys = nullptr;
    TextTyping* typing = nullptr;
    // Why there are none (the status shown then), when `keys` or `typing` is missing.
    std::string unavailable;
    // Tells a password field from others before a keyword is replaced; none: no field can be told.
    FocusedFieldReader* fields = nullptr;
};

class SnippetService {
public:
    struct Options {
        RunLoop& loop;
        Clock& clock;
        UserDefaults& defaults;
        // Reaches the desktop's keys and typing; asked on every start until it offers both.
        std::function<SnippetDesktop()> connect;
        // Whether one of Orvan's own windows has the focus.
        std::function<bool()> ownWindowActive;
    };

    explicit SnippetService(Options options);
    ~SnippetService();

    const std::vector<TextSnippet>& snippets() const { return snippets_; }
    const std::string& status() const { return status_.get(); }
    [[nodiscard]] Observable::Subscription observeStatus(std::function<void()> changed) {
        return status_.observe(std::move(changed));
    }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool accessGranted() const { return accessGranted_; }
    void setAccessGranted(bool granted) { accessGranted_ = granted; }
    bool running() const { return watch_.active(); }

    // Starts following the keys when everything allows it, else says why. Does nothing while running.
    void start();
    void stop();
    void upsert(TextSnippet snippet);
    void remove(const UUID& id);

private:
    void persist();
    void handle(const KeyActivity& activity);
    // A key that types text into another app's field (not one that moves, deletes or confirms, no shortcut).
    bool typesText(const KeyActivity& activity) const;
    // A keyword was just completed where `focus` says: its field is read, then the replacement typed unless it is a
    // password field (with the person's keys typed meanwhile taken along).
    void expand(const TextSnippet& snippet, KeyFocus focus);
    // Types the replacement of `keyword` by `text` (with `after`, the person's text keys that followed it).
    void replace(const std::string& keyword, const std::string& text, const std::string& after);
    void type(TypingPlan plan, bool person = false);
    // A key while the expansion's keys are on their way: its own come back, and the person's keys that reach the
    // app between them are followed, so that they can be put after the text once the person pauses.
    void whileTyping(const KeyActivity& activity);
    bool ownKey(const KeyActivity& activity) const;
    // The text a key of the person's puts in the field after a keyword (a line break for Return), when it is one
    // that can be followed there.
    std::optional<std::string> carried(const KeyActivity& activity) const;
    // A keyword the person completed among the keys that followed the text: it is replaced in turn.
    bool expandCarried();
    // The typing sent and its keys seen: done when the field ends as it should, else put in order after a pause.
    void settle();
    void finishTyping(TypingResult result);
    // Ends an expansion whose field is being read, and forgets what was typed.
    void endCheck();
    bool anyUsable() const;
    void scheduleRetry();
    void cancelRetry();

    Options options_;
    std::vector<TextSnippet> snippets_;
    ObservableValue<std::string> status_;
    bool enabled_ = true;
    bool accessGranted_ = false;
    SnippetMatcher matcher_;
    SnippetDesktop desktop_;
    KeyActivitySource::Watch watch_;
    std::optional<std::uint64_t> retry_;
    std::optional<KeyFocus> focused_;
    std::optional<MonotonicTime> lastTime_;
    // An expansion is under way: its field is being read (`check_`), or its keys are on their way (the synthetic
    // keyboard's events are ours until it answers).
    bool typing_ = false;
    std::optional<std::uint64_t> check_;
    std::string typedMeanwhile_;  // the person's text keys while the field is read
    // Where the keyword was typed, and the typing on its way: the end of the field as the keys seen so far left it
    // (from the keyword on), the snippet's text and the person's characters after it (the field should end with
    // both), and the typing's own keys not yet seen come back. `followed` is false once something other than
    // keys that can be followed came between in the same window (the field is no longer known).
    KeyFocus typingFocus_;
    snippets::FieldEnd field_;
    std::string text_;
    std::string person_;
    std::vector<snippets::TypedKey> ownKeys_;
    std::size_t ownSeen_ = 0;
    std::size_t carried_ = 0;  // the person's characters taken along
    bool sent_ = false;
    bool followed_ = false;
    std::optional<std::uint64_t> settleTimer_;
    std::optional<std::uint64_t> checkLimit_;
    std::uint64_t checks_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvan
