/*
 * Keeps a local copy of one recording's transcript current over HTTP, with a coroutine loop that
 * polls once, then holds an event stream open and falls back to polling while the stream fails.
 * Stream bytes pass through EventReader to dispatch(); "changes" events and poll replies meet in
 * applyBody() and apply(), which updates passages, header, draft and cursor in one locked step.
 * The stored cursor goes out as `after` in the next request of either kind, so stream and polls
 * continue from one another. Gone and TokenRefused travel as exceptions and stop the loop with a
 * callback; other failures after the first poll let it go on.
 */
#include "recordings/meeting/MeetingFeed.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "core/service/HTTPTransport.h"
#include "core/service/PathSegment.h"
#include "core/service/StreamTransport.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

namespace {

// The service refused the feed's token.
class TokenRefused : public Error {
public:
    // The status is kept so that loop() can hand 401 or 403 to onRefused_.
    explicit TokenRefused(int status) : Error("token refused"), status(status) {}
    int status;
};

// The reply is not one the feed can use (the HTTP client's bad-server-response).
class BadServerResponse : public Error {
public:
    // No handler names this type: loop() sorts it with transport and parse errors as an ordinary
    // failure.
    explicit BadServerResponse(int status) : Error("bad server response " + std::to_string(status)) {}
};

// A 410 is final whatever its body says. A 404 counts only with the service's own error code, so a
// 404 without that code remains a failure that can be retried.
bool isGone(int status, std::string_view body) {
    if (status == 410) return true;
    if (status != 404) return false;
    return ServiceError::code(Bytes(body.begin(), body.end())) == "recording_not_found";
}

// Throws on text that does not parse. The constructor comes through here, so a bad base address
// fails when the feed is made, not at its first request.
URL parsedAddress(std::string_view text) {
    std::optional<URL> url = URL::parse(text);
    if (!url) throw Error("the feed's base address is not a URL");
    return *url;
}

std::string recordingAddress(std::string_view base, const UUID& recording) {
    return parsedAddress(base).appendingPath(lowerCaseRecordingPath(recording)).str();
}

bool isRefusal(int status) { return status == 401 || status == 403; }

// 32 bytes at a time: most event lines are ASCII JSON.
bool isASCII(std::string_view text) {
    // Words are loaded with memcpy because the text may start at any address. The four words are
    // ORed so that one test of the top bit of each byte covers all 32 bytes.
    const char* p = text.data();
    std::size_t n = text.size();
    while (n >= 32) {
        std::uint64_t w[4];
        std::memcpy(w, p, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) return false;
        p += 32;
        n -= 32;
    }
    // The last 0 to 31 bytes go one at a time: 70 bytes take two rounds above and leave 6 for this
    // loop.
    unsigned char rest = 0;
    for (std::size_t i = 0; i < n; ++i) rest |= static_cast<unsigned char>(p[i]);
    return (rest & 0x80) == 0;
}

// Trims both ends and returns a view into `text`, so the result must not outlive the characters it
// was cut from. Text made only of trimmed characters gives an empty view.
std::string_view stripped(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

// Leaves the key out when there is no value, rather than writing null.
template <class T>
void put(nlohmann::json& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

}  // namespace

MeetingFeed::Gone::Gone(std::int64_t status) : Error("recording gone " + std::to_string(status)), status(status) {}

std::string MeetingFeed::Draft::text() const {
    std::string out;
    if (tokens)
        for (const Token& token : *tokens) out += token.text;
    return out;
}

std::string_view toString(MeetingFeed::Mode mode) {
    switch (mode) {
        case MeetingFeed::Mode::live: return "live";
        case MeetingFeed::Mode::polling: return "polling";
        case MeetingFeed::Mode::offline: return "offline";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

MeetingFeed::MeetingFeed(Options options, Clock& clock)
    : session_(std::move(options.session)),
      streams_(std::move(options.streams)),
      base_(recordingAddress(options.base, options.recording)),
      token_(std::move(options.token)),
      pollInterval_(options.pollInterval),
      streamRetry_(options.streamRetry),
      clock_(clock) {}

// The feed has to be owned by a shared_ptr, since run() calls shared_from_this().
std::shared_ptr<MeetingFeed> MeetingFeed::make(Options options, Clock& clock) {
    return std::make_shared<MeetingFeed>(std::move(options), clock);
}

std::shared_ptr<MeetingFeed> MeetingFeed::make(const ServiceClient& client, UUID recording,
                                               std::optional<std::string> token, Clock& clock) {
    Options options;
    options.session = client.session();
    options.streams = client.streams();
    options.base = client.baseURL().str();
    options.recording = recording;
    options.token = std::move(token);
    return make(std::move(options), clock);
}

// The callbacks are stored and later read without the lock, which is why they must be in place
// before the loop starts.
void MeetingFeed::setOnUpdate(std::function<void(MeetingFeed&)> onUpdate) { onUpdate_ = std::move(onUpdate); }
void MeetingFeed::setOnGone(std::function<void(std::int64_t)> onGone) { onGone_ = std::move(onGone); }
void MeetingFeed::setOnRefused(std::function<void(int)> onRefused) { onRefused_ = std::move(onRefused); }

// Each getter locks on its own, so two calls in a row may see the state before and after an
// update. The mutex is not recursive; onUpdate_ may use these getters because it is called with
// the lock released.
std::map<std::string, MeetingFeed::Change> MeetingFeed::passages() const {
    std::lock_guard guard(lock_);
    return passages_;
}
std::optional<MeetingFeed::Header> MeetingFeed::header() const {
    std::lock_guard guard(lock_);
    return header_;
}
std::optional<MeetingView::Server> MeetingFeed::server() const {
    std::lock_guard guard(lock_);
    return server_;
}
std::optional<MeetingFeed::Draft> MeetingFeed::draft() const {
    std::lock_guard guard(lock_);
    return draft_;
}
std::optional<std::string> MeetingFeed::next() const {
    std::lock_guard guard(lock_);
    return next_;
}
std::optional<MeetingFeed::Mode> MeetingFeed::mode() const {
    std::lock_guard guard(lock_);
    return mode_;
}

std::vector<MeetingFeed::Change> MeetingFeed::ordered() const {
    std::lock_guard guard(lock_);
    std::vector<Change> out;
    out.reserve(byStart_.size());
    // The pointers lead into the nodes of passages_, so they may be followed only while the lock
    // is held.
    for (const Change* change : byStart_) out.push_back(*change);
    return out;
}

void MeetingFeed::visitOrdered(const std::function<void(const Change&)>& visit) const {
    std::lock_guard guard(lock_);
    for (const Change* change : byStart_) visit(*change);
}

namespace {

// The key breaks ties between equal starts. Keys are unique in passages_, so no two stored
// passages compare equal and a binary search lands on exactly one entry.
bool startsBefore(const MeetingFeed::Change* a, const MeetingFeed::Change* b) {
    const double x = a->start_seconds.value_or(0), y = b->start_seconds.value_or(0);
    return x < y || (x == y && a->key < b->key);
}

// Where `change` stands in `order` (or would stand).
std::vector<const MeetingFeed::Change*>::iterator placeOf(std::vector<const MeetingFeed::Change*>& order,
                                                          const MeetingFeed::Change* change) {
    // For a passage already in `order` this test is false, even when it is the last one, because
    // nothing starts before itself. The search below then finds the entry itself, which the
    // erasing callers rely on.
    if (!order.empty() && startsBefore(order.back(), change)) return order.end();  // the usual append
    return std::lower_bound(order.begin(), order.end(), change, startsBefore);
}

}  // namespace

void MeetingFeed::setMode(Mode mode) {
    std::lock_guard guard(lock_);
    mode_ = mode;
}

// The whole payload is applied under one lock, so a reader never sees the new cursor without the
// passages that came with it.
void MeetingFeed::apply(Payload payload, std::optional<MeetingView::Server> server) {
    {
        std::lock_guard guard(lock_);
        // Reset comes before the changes, so a payload can clear the old passages and carry their
        // replacements. Only the passages are cleared; header, draft and cursor stay unless the
        // payload replaces them.
        if (payload.reset.value_or(false)) {
            passages_.clear();
            byStart_.clear();
        }
        if (payload.changes) {
            for (Change& change : *payload.changes) {
                auto it = passages_.find(change.key);
                // Any op other than "delete" inserts or replaces. A replacement is whole, not
                // merged: a field the change lacks is gone from the stored passage too. Changes
                // apply in list order, so the last one for a key wins.
                if (change.op == "delete") {
                    if (it == passages_.end()) continue;
                    // The index entry goes first: placeOf() reads the start and key through the
                    // pointer, which dangles once the map node is erased.
                    byStart_.erase(placeOf(byStart_, &it->second));
                    passages_.erase(it);
                } else if (it == passages_.end()) {
                    // The key is copied because the change, its own key included, is moved into
                    // the node. Map nodes stay put when others are added or removed, so the
                    // pointer stays valid until this passage is erased.
                    std::string key = change.key;
                    const Change* added = &passages_.emplace(std::move(key), std::move(change)).first->second;
                    byStart_.insert(placeOf(byStart_, added), added);
                } else if (it->second.start_seconds.value_or(0) == change.start_seconds.value_or(0)) {
                    it->second = std::move(change);  // the same key and start: its place stays
                } else {
                    // The old start is what locates the entry, so it is taken out before the
                    // passage is overwritten and put back by its new start. With starts 3, 5, 9,
                    // moving the first to 7 gives 5, 7, 9.
                    byStart_.erase(placeOf(byStart_, &it->second));
                    it->second = std::move(change);
                    byStart_.insert(placeOf(byStart_, &it->second), &it->second);
                }
            }
        }
        if (payload.header) {
            // Copied out before the header is moved away on the next line.
            std::optional<Draft> incoming =
                payload.header->live && payload.header->live->draft ? payload.header->live->draft : std::nullopt;
            header_ = std::move(payload.header);
            if (server) server_ = std::move(server);
            // With revision 7 stored, an incoming 6 is ignored and an incoming 7 or 8 replaces it.
            // A header without a draft clears the stored one.
            if (!(incoming && draft_ && incoming->revision < draft_->revision)) draft_ = std::move(incoming);
        }
        // A payload without a cursor keeps the previous one, so the next request still continues
        // from a known point.
        if (payload.next) next_ = std::move(payload.next);
    }
    // Called after the lock is released, and also when the payload changed nothing.
    if (onUpdate_) onUpdate_(*this);
}

void MeetingFeed::applyBody(std::string_view body) {
    const nlohmann::json json = parseJson(body);
    // Parsing and conversion finish before apply() is called, so a malformed body throws with the
    // state untouched. The header is then read a second time below, in the form the presenter
    // uses.
    Payload payload = json.get<Payload>();
    std::optional<MeetingView::Server> server;
    try {
        if (json.is_object()) {
            if (auto it = json.find("header"); it != json.end() && !it->is_null())
                server = it->get<MeetingView::Server>();
        }
    } catch (const std::exception&) {
        server.reset();  // a header the presenter cannot read leaves its last one
    }
    apply(std::move(payload), std::move(server));
}

void MeetingFeed::applyDraft(Draft draft) {
    {
        std::lock_guard guard(lock_);
        // Generations are compared only when both the draft and the header name one; a draft
        // without a generation passes.
        if (draft.generation && header_ && header_->generation && *draft.generation != *header_->generation) return;
        // An equal revision is accepted and replaces the stored draft. A dropped draft does not
        // trigger onUpdate_.
        if (draft_ && draft_->revision > draft.revision) return;
        draft_ = std::move(draft);
    }
    if (onUpdate_) onUpdate_(*this);
}

// Event names not listed here, "reconnect" and the default "message" among them, do nothing. An
// exception from a handler passes through the reader and listen() and ends that stream.
void MeetingFeed::dispatch(const std::string& event, const std::string& data) {
    if (event == "changes") {
        applyBody(data);
    } else if (event == "draft") {
        Draft draft;
        from_json(parseJson(data), draft);
        applyDraft(std::move(draft));
    } else if (event == "gone") {
        // A "gone" event still ends the feed when its data is empty, unreadable or lacks a usable
        // status; it then counts as 410.
        std::int64_t status = 410;
        if (auto json = tryParseJson(data)) {
            try {
                status = jsonRequire<std::int64_t>(*json, "status");
            } catch (const std::exception&) {
                status = 410;
            }
        }
        throw Gone(status);
    }
}

// The lock is held only to copy the cursor. Until a payload has brought one, the request goes out
// without `after`.
std::string MeetingFeed::requestURL(std::string_view component) const {
    URL url = parsedAddress(base_).appendingPath(component);
    std::optional<std::string> after;
    {
        std::lock_guard guard(lock_);
        after = next_;
    }
    if (after) url = url.withQueryItems({{"after", *after}});
    return url.str();
}

// The shared_ptr is taken by value, so the coroutine frame keeps the feed alive across the wait
// for the reply.
Task<void> MeetingFeed::poll(std::shared_ptr<MeetingFeed> self) {
    HTTPRequest request;
    request.url = self->requestURL("changes");
    request.timeoutSeconds = changesTimeoutSeconds;
    if (self->token_) request.headers.set("Authorization", "Bearer " + *self->token_);
    auto [body, response] = co_await self->session_->send(std::move(request));
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // The two final answers are tested before the general check, which would otherwise turn them
    // into ordinary failures.
    if (isGone(response.status, text)) throw Gone(response.status);
    if (isRefusal(response.status)) throw TokenRefused(response.status);
    if (response.status != 200) throw BadServerResponse(response.status);
    self->applyBody(text);
}

// Returns true when a stream was opened and then ended or asked for a reconnect, so the loop
// reopens it at once. False means the reply was no stream, and the loop waits before trying again.
Task<bool> MeetingFeed::listen(std::shared_ptr<MeetingFeed> self) {
    HTTPRequest request;
    request.url = self->requestURL("events");
    request.timeoutSeconds = eventsTimeoutSeconds;
    if (self->token_) request.headers.set("Authorization", "Bearer " + *self->token_);
    StreamedResponse reply = co_await self->streams_->open(std::move(request));
    const int status = reply.response.status;
    if (status == 200) {
        self->setMode(Mode::live);
        // A new reader for each reply, so half a line left by a broken stream cannot run into the
        // next one.
        EventReader reader([&self](const std::string& event, const std::string& data) { self->dispatch(event, data); });
        while (auto chunk = co_await reply.body.next()) {
            if (reader.feed(std::string_view(reinterpret_cast<const char*>(chunk->data()), chunk->size())))
                co_return true;
        }
        co_return true;
    }
    if (status == 404 || status == 410) {
        std::string body;
        // Reading stops at the cap even if the body goes on. With chunks of 40,000 bytes, the
        // second adds only 25,536 to reach 65,536.
        while (body.size() < maxGoneBodyBytes) {
            auto chunk = co_await reply.body.next();
            if (!chunk) break;
            body.append(reinterpret_cast<const char*>(chunk->data()),
                        std::min(chunk->size(), maxGoneBodyBytes - body.size()));
        }
        if (isGone(status, body)) throw Gone(status);
        co_return false;
    }
    if (isRefusal(status)) throw TokenRefused(status);
    co_return false;
}

Task<void> MeetingFeed::run() { return loop(shared_from_this()); }

Task<void> MeetingFeed::loop(std::shared_ptr<MeetingFeed> self) {
    enum class Outcome { ok, gone, refused, failed };
    std::int64_t endStatus = 0;
    // Runs one request and sorts its end.
    auto sort = [&endStatus](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Gone& gone) {
            endStatus = gone.status;
            return Outcome::gone;
        } catch (const TokenRefused& refused) {
            endStatus = refused.status;
            return Outcome::refused;
        } catch (...) {
            return Outcome::failed;
        }
    };
    auto finish = [&self, &endStatus](Outcome outcome) {
        if (outcome == Outcome::gone && self->onGone_) self->onGone_(endStatus);
        if (outcome == Outcome::refused && self->onRefused_) self->onRefused_(static_cast<int>(endStatus));
    };

    // The earliest possible time, so the stream is tried on the first pass.
    MonotonicTime nextStream = MonotonicTime::min();
    const Duration retry = seconds(self->streamRetry_);
    {
        // The first poll runs before any stream, so the passages and, if the reply has one, the
        // cursor are in place when the stream opens. Any failure here ends the loop; one that is
        // neither gone nor refused ends it without a callback, and the mode stays unset.
        std::exception_ptr failure = (co_await attempt(poll(self))).failure;
        if (failure) {
            finish(sort(failure));
            co_return;
        }
    }
    for (;;) {
        // Checked on every pass because the `continue` below skips the pause, where cancellation
        // would otherwise be noticed.
        if (co_await isCancelled()) co_return;
        if (self->clock_.monotonicNow() >= nextStream) {
            std::exception_ptr failure;
            bool again = false;
            auto got = co_await attempt(listen(self));
            if (got.value) again = std::move(*got.value);
            failure = got.failure;
            if (failure) {
                const Outcome outcome = sort(failure);
                if (outcome != Outcome::failed) {
                    finish(outcome);
                    co_return;
                }
                // Counted from the failure, not from when the stream was opened. With the default
                // times, a failure at 100 s allows the next try from 130 s, with polls about every
                // 2 s in between.
                nextStream = self->clock_.monotonicNow() + retry;
            } else if (again) {
                // nextStream is still in the past, so the next pass reopens the stream at once,
                // from the latest cursor and without a poll.
                continue;
            } else {
                nextStream = self->clock_.monotonicNow() + retry;
            }
        }
        {
            std::exception_ptr failure = (co_await attempt(poll(self))).failure;
            if (!failure) {
                self->setMode(Mode::polling);
            } else {
                const Outcome outcome = sort(failure);
                if (outcome != Outcome::failed) {
                    finish(outcome);
                    co_return;
                }
                // Offline does not end the loop. The cursor is unchanged, so a later poll asks
                // again from the same point.
                self->setMode(Mode::offline);
            }
        }
        try {  // a catch of its own: a cancelled wait ends the poll quietly
            co_await sleepFor(self->clock_, seconds(self->pollInterval_));
        } catch (const CancellationError&) {
            co_return;
        }
    }
}

// ---- event framing ----

bool MeetingFeed::EventReader::feed(std::string_view bytes) {
    // A chunk may hold several lines or only part of one; an unfinished line waits in buffer_ for
    // the next call.
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        if (found == nullptr) {
            // Checked before appending, so buffer_ never grows past the limit however long the
            // line feed takes to come.
            if (buffer_.size() + bytes.size() > maxLineBytes) throw Error("event line too long");
            buffer_.append(bytes);
            return false;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (buffer_.size() + end > maxLineBytes) throw Error("event line too long");
        bool reconnect;
        // A line that lies whole in this chunk is read in place. Only a line split over chunks is
        // joined in buffer_ first.
        if (buffer_.empty()) {
            reconnect = line(bytes.substr(0, end));
        } else {
            buffer_.append(bytes.substr(0, end));
            reconnect = line(buffer_);
            buffer_.clear();
        }
        if (reconnect) return true;
        bytes.remove_prefix(end + 1);
    }
    return false;
}

bool MeetingFeed::EventReader::line(std::string_view raw) {
    std::string decoded;
    std::string_view text = raw;
    // Decoding works on whole lines, so a character split between two chunks is already joined
    // here. Valid text is used as it is; only malformed text is copied and repaired.
    if (!isASCII(raw) && !text::isValidUTF8(raw)) {
        decoded = text::sanitizeUTF8(raw);
        text = decoded;
    }
    text = stripped(text, "\r");
    if (text.empty()) {
        const bool reconnect = event_ == "reconnect";
        // An event without data is dropped, except "gone", which means something by its name
        // alone.
        if (!data_.empty() || event_ == "gone") dispatch_(event_, data_);
        data_.clear();
        if (reconnect) return true;
        // The event name holds for one event only; without this, a later event with no name would
        // inherit it.
        event_ = "message";
        return false;
    }
    if (text.starts_with("event:")) {
        event_ = std::string(stripped(text.substr(6), " \t"));
    } else if (text.starts_with("data:")) {
        // Several data lines form one text: `{"a":1,` and `"b":2}` join with a line feed, which
        // JSON reads as white space. Lines with other field names fall through and are ignored.
        if (!data_.empty()) data_ += '\n';
        data_ += stripped(text.substr(5), " \t");
    }
    return false;
}

// ---- JSON ----

void from_json(const nlohmann::json& json, MeetingFeed::Translation& value) {
    value.language = jsonRequire<std::string>(json, "language");
    value.text = jsonRequire<std::string>(json, "text");
}
void to_json(nlohmann::json& json, const MeetingFeed::Translation& value) {
    json = {{"language", value.language}, {"text", value.text}};
}

void from_json(const nlohmann::json& json, MeetingFeed::Change& value) {
    // A change without op or key throws, which fails the whole payload rather than skipping that
    // one change.
    value.op = jsonRequire<std::string>(json, "op");
    value.key = jsonRequire<std::string>(json, "key");
    value.revision = jsonOptional<std::int64_t>(json, "revision");
    value.text = jsonOptional<std::string>(json, "text");
    value.start_seconds = jsonOptional<double>(json, "start_seconds");
    value.end_seconds = jsonOptional<double>(json, "end_seconds");
    value.language = jsonOptional<std::string>(json, "language");
    value.speaker_key = jsonOptional<std::string>(json, "speaker_key");
    value.translations = jsonOptional<std::vector<MeetingFeed::Translation>>(json, "translations");
}
void to_json(nlohmann::json& json, const MeetingFeed::Change& value) {
    json = {{"op", value.op}, {"key", value.key}};
    put(json, "revision", value.revision);
    put(json, "text", value.text);
    put(json, "start_seconds", value.start_seconds);
    put(json, "end_seconds", value.end_seconds);
    put(json, "language", value.language);
    put(json, "speaker_key", value.speaker_key);
    if (value.translations) json["translations"] = *value.translations;
}

void from_json(const nlohmann::json& json, MeetingFeed::Token& value) {
    value.text = jsonRequire<std::string>(json, "text");
    value.start_seconds = jsonRequire<double>(json, "start_seconds");
    value.end_seconds = jsonRequire<double>(json, "end_seconds");
}
void to_json(nlohmann::json& json, const MeetingFeed::Token& value) {
    json = {{"text", value.text}, {"start_seconds", value.start_seconds}, {"end_seconds", value.end_seconds}};
}

void from_json(const nlohmann::json& json, MeetingFeed::Draft& value) {
    // The revision is required because apply() and applyDraft() order drafts by it.
    value.revision = jsonRequire<std::int64_t>(json, "revision");
    value.generation = jsonOptional<std::int64_t>(json, "generation");
    value.tokens = jsonOptional<std::vector<MeetingFeed::Token>>(json, "tokens");
}
void to_json(nlohmann::json& json, const MeetingFeed::Draft& value) {
    json = {{"revision", value.revision}};
    put(json, "generation", value.generation);
    if (value.tokens) json["tokens"] = *value.tokens;
}

void from_json(const nlohmann::json& json, MeetingFeed::Speaker& value) {
    value.label = jsonRequire<std::string>(json, "label");
    value.named = jsonOptional<bool>(json, "named");
}
void to_json(nlohmann::json& json, const MeetingFeed::Speaker& value) {
    json = {{"label", value.label}};
    put(json, "named", value.named);
}

void from_json(const nlohmann::json& json, MeetingFeed::Header::Live& value) {
    value.status = jsonOptional<std::string>(json, "status");
    value.error_code = jsonOptional<std::string>(json, "error_code");
    value.draft = jsonOptional<MeetingFeed::Draft>(json, "draft");
}

void from_json(const nlohmann::json& json, MeetingFeed::Header& value) {
    value.phase = jsonOptional<std::string>(json, "phase");
    value.title = jsonOptional<std::string>(json, "title");
    value.generation = jsonOptional<std::int64_t>(json, "generation");
    value.live = jsonOptional<MeetingFeed::Header::Live>(json, "live");
    value.speakers = jsonOptional<std::map<std::string, MeetingFeed::Speaker>>(json, "speakers");
}

void from_json(const nlohmann::json& json, MeetingFeed::Payload& value) {
    // Every field is optional, so an empty object is a valid payload: it leaves the state as it
    // was but still leads to onUpdate_.
    value.reset = jsonOptional<bool>(json, "reset");
    value.header = jsonOptional<MeetingFeed::Header>(json, "header");
    value.changes = jsonOptional<std::vector<MeetingFeed::Change>>(json, "changes");
    value.next = jsonOptional<std::string>(json, "next");
}

}  // namespace orvan
