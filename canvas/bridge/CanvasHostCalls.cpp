/*
 * Writes calls from the host to the page as JSON argument arrays and holds them back until the
 * page is ready. A call is turned into text at once, then either queued or sent; marking the page
 * ready sends the queue in order and then applies the still flag. Events are dropped before that
 * point instead of queued. The text is held by a shared pointer, so one written call can be passed
 * on without copying the string.
 */
#include "canvas/bridge/CanvasHostCalls.h"

#include <algorithm>

#include "base/Json.h"

namespace orvan {

namespace {

// JSON text as nlohmann writes it (no escapes beyond its own, invalid UTF-8 replaced), with the common case
// made cheap: a string of printable ASCII other than the quote and the backslash is copied whole rather than
// passed through the writer's character-by-character escaping.
void appendString(std::string& out, const std::string& text) {
    // Bytes from 0x80 up fail this test whether char is signed or not: they are negative in one
    // case and above 0x7e in the other. All non-ASCII text therefore takes the slower path.
    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
    if (!plain) {
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// Calls itself for nested objects and arrays, so the stack depth follows the depth of the value.
void appendValue(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ',';
                first = false;
                appendString(out, it.key());
                out += ':';
                appendValue(out, it.value());
            }
            out += '}';
            break;
        }
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                appendValue(out, element);
            }
            out += ']';
            break;
        }
        case nlohmann::json::value_t::string: appendString(out, value.get_ref<const std::string&>()); break;
        // Numbers, booleans and null reach this branch and are left to the library's writer.
        default: out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace

// Names the functions whose queued call is overwritten by a newer one; calls to other functions
// are queued one by one.
bool CanvasHostCalls::coalesces(std::string_view function) {
    static constexpr std::string_view names[] = {"setLocalProgress", "setFolderStates", "setAppearance",
                                                 "setSession",       "setDeviceId",     "setContextOffers"};
    for (auto name : names)
        if (name == function) return true;
    return false;
}

// Names serve only to find duplicates; the page receives values by position. A repeated name keeps
// its first position and takes its last value, so a=1, b=2, a=3 is written as [3,2].
CanvasHostCalls::Written CanvasHostCalls::write(const Arguments& arguments) {
    // The values are not copied: each is written out from where it is.
    std::vector<std::pair<const std::string*, const nlohmann::json*>> unique;
    for (const auto& [name, value] : arguments) {
        bool replaced = false;
        for (auto& entry : unique)
            if (*entry.first == name) {
                entry.second = &value;
                replaced = true;
            }
        if (!replaced) unique.emplace_back(&name, &value);
    }
    std::string text = "[";
    for (const auto& entry : unique) {
        // The text starts as one bracket and every value adds at least one character, so a longer
        // text means that a comma is due.
        if (text.size() > 1) text += ',';
        appendValue(text, *entry.second);
    }
    text += ']';
    return std::make_shared<const std::string>(std::move(text));
}

CanvasHostCalls::Written CanvasHostCalls::writeOne(const nlohmann::json& value) {
    std::string text = "[";
    appendValue(text, value);
    text += ']';
    return std::make_shared<const std::string>(std::move(text));
}

// The second argument makes toggleAttribute set or remove the attribute instead of flipping it, so
// running the script twice leaves the same state.
std::string CanvasHostCalls::stillScript(bool still) {
    return std::string("(function(still) { document.documentElement.toggleAttribute('data-wv-still', still); })(") +
           (still ? "true" : "false") + ")";
}

void CanvasHostCalls::call(const std::string& function, const Arguments& arguments) {
    callWritten(function, write(arguments));
}

void CanvasHostCalls::callWritten(const std::string& function, Written arguments) {
    if (!ready_) {
        if (coalesces(function)) {
            for (auto& queued : pending_)
                if (queued.function == function) {
                    // The newer arguments take the older call's place in the queue. Queuing
                    // setSession(A), another call and setSession(B) sends setSession(B) first,
                    // then the other call.
                    queued.arguments = std::move(arguments);
                    return;
                }
        }
        pending_.push_back({function, std::move(arguments)});
        return;
    }
    send_(function, arguments);
}

void CanvasHostCalls::markReady() {
    ready_ = true;
    // The queue is moved out before sending, so a send that calls back into this object cannot
    // change the vector being walked.
    std::vector<Call> taken = std::move(pending_);
    pending_.clear();
    for (const Call& call : taken) send_(call.function, call.arguments);
    // Runs even when the flag is false, because changes made before this point were only recorded.
    applyStill();
}

void CanvasHostCalls::setStill(bool still) {
    if (still == still_) return;
    still_ = still;
    if (ready_) applyStill();
}

void CanvasHostCalls::applyStill() { run_(stillScript(still_)); }

void CanvasHostCalls::deliverEvent(std::int64_t cursor, const std::string& kind, const std::string& data) {
    if (!ready_) return;
    std::optional<nlohmann::json> value = tryParseJson(data);  // the service's text, depth checked
    if (!value) return;
    // The data is sent as a parsed value, not as a string holding JSON: cursor 7, kind "k" and
    // data {"a":1} become [7,"k",{"a":1}].
    send_("event", write({{"cursor", cursor}, {"kind", kind}, {"data", std::move(*value)}}));
}

void CanvasHostCalls::failed(const std::string& function, const std::string& message) const {
    // Without a console handler the failure is dropped silently.
    if (onConsole) onConsole("host call " + function + " failed: " + message);
}

}  // namespace orvan
