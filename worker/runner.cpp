/*
 * Runs one worker session over two file descriptors, with one JSON packet per line. run_worker
 * reads the first packet, and execute picks indexing, delivery of stored results, or a work run. A
 * work run checks its input, opens the journal, stores the accepted work, asks the app for access
 * before each model step, and saves the result before sending it. Requests that need a reply are
 * strictly alternating: send one packet, then read one. Failures thrown along the way become a
 * single error packet and exit status 1.
 */
#include "worker/runner.h"

#include "worker/ai/providers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <unistd.h>

#include "base/Encoding.h"
#include "base/Text.h"
#include "worker/crypto.h"
#include "worker/errors.h"
#include "worker/index_run.h"
#include "worker/journal.h"
#include "worker/measurements.h"
#include "worker/progress.h"

namespace orvan::worker {
namespace {

constexpr std::size_t kMaxAnswerCharacters = 1'000'000;
constexpr std::int64_t kMaxSourceBytes = 33'554'432;  // over all sources of one question
constexpr std::size_t kMaxSourceFiles = 20'000;       // per source

// Shared exit for malformed input from the app, so callers can use it in the middle of a check
// without returning a value.
[[noreturn]] void invalid_packet() { throw WorkerError("INVALID_HOST_PACKET"); }

// Returns a reference into the given object, so that object must outlive the use of the string.
// Missing and wrongly typed values are refused alike.
const std::string& text(const Value& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) invalid_packet();
    return object[key].get_ref<const std::string&>();
}

// True for signed and unsigned integers, false for booleans and for 1.0, so a floating-point
// protocol or attempt number is refused.
bool is_integer(const Value& v) { return v.is_number_integer(); }

Bytes journal_key(const Value& packet) {
    auto key = base64Decode(text(packet, "journal_key"));
    if (!key || key->size() != 32) invalid_packet();
    return *key;
}

Value packet_of(const char* type) {
    Value packet = Value::object();
    packet["type"] = type;
    return packet;
}

// A reply without a string type gives false instead of an exception, so callers treat it like any
// other reply that is not the expected one.
bool is_type(const Value& reply, const char* type) {
    return reply.contains("type") && reply["type"].is_string() && reply["type"] == type;
}

// An empty string counts as blank too, because all_of is true over an empty range.
bool isBlank(const std::string& s) { return std::all_of(s.begin(), s.end(), text::isASCIISpace); }

// Sends stored results one at a time and waits for a reply to each before taking the next, so a
// reply needs no id to be matched. An ack settles the delivery; other replies defer it, with a
// flag that tells a conflict from the rest.
void outbox(const Value& packet, const std::function<void(const Value&)>& send, const std::function<Value()>& receive) {
    Bytes key = journal_key(packet);
    const std::string& account = text(packet, "account_id");
    std::vector<std::string> exclude;
    // A missing list and null both mean that nothing is excluded.
    if (packet.contains("exclude") && !packet["exclude"].is_null()) {
        if (!packet["exclude"].is_array()) invalid_packet();
        for (const auto& id : packet["exclude"]) {
            if (!id.is_string()) invalid_packet();
            exclude.push_back(id.get<std::string>());
        }
    }
    Journal journal(text(packet, "journal_path"), key, account);
    for (auto& delivery : journal.outbox(8, exclude)) {
        Value result = packet_of("result");
        result["work"] = delivery.payload.value("work", Value());
        result["result"] = delivery.payload.value("result", Value());
        send(result);
        Value reply = receive();
        if (is_type(reply, "ack")) journal.acknowledge(delivery.id);
        else journal.defer_delivery(delivery.id, is_type(reply, "conflict"));
    }
    // Read after the loop, so the counts include the effect of the replies just received.
    auto status = journal.delivery_status();
    Value done = packet_of("done");
    done["delivery"] = Value::object();
    done["delivery"]["pending"] = status.pending;
    done["delivery"]["conflicts"] = status.conflicts;
    // The journal is closed before "done" goes out, so this process no longer has it open when the
    // app sees the packet.
    journal.close();
    send(done);
}

// One work run (the mode's state in one place).
class WorkRun {
public:
    WorkRun(const Value& packet, const Services& services, const std::function<void(const Value&)>& send,
            const std::function<Value()>& receive)
        : packet_(packet), services_(services), send_(send), receive_(receive), measurements_(services.clock) {}

    void run();

private:
    class StepDispatch;

    Access permit(int step, const std::string& fingerprint);
    Value refresh_access(int step, const std::string& fingerprint);
    void remember(int step, const std::string& operation_id);
    Value investigate(const Value& accepted);
    Value step(Access& access, const Value& request, bool whole,
               const std::function<bool(const std::string&)>& on_text);
    void finish(Value result);

    // These four are references to the caller's objects, which must stay alive until run()
    // returns.
    const Value& packet_;
    const Services& services_;
    const std::function<void(const Value&)>& send_;
    const std::function<Value()>& receive_;
    Measurements measurements_;
    // Optional because both need values that run() must check first. Other methods use them
    // without a test, so they may be called only after run() has filled both.
    std::optional<Progress> progress_;
    std::optional<Journal> journal_;
    // Journal key of this attempt, made from the job id and the attempt number.
    std::string identity_;
    // Steps saved by the attempt being resumed, keyed by the step number as text. Stays empty for
    // a fresh run.
    Value resume_steps_ = Value::object();
    // Decides between investigation and direct generation. It is set from the packet's source list
    // and, when resuming, again from the saved snapshots.
    bool has_sources_ = false;
    // Whether the app wants to acknowledge each operation id before the work goes on.
    bool receipts_ = false;
};

// Drives the run in a fixed order: check the packet, deliver an earlier result if one exists,
// collect or restore snapshots, accept the work into the journal, generate, finish. Input that
// cannot be served is refused before accept, so it leaves no accepted entry behind.
void WorkRun::run() {
    // A packet that names no protocol is taken as protocol 1, for which progress packets are
    // switched off.
    Value protocol = packet_.contains("worker_protocol") ? packet_["worker_protocol"] : Value(1);
    if (!is_integer(protocol) || (protocol != 1 && protocol != 2)) throw WorkerError("UNSUPPORTED_PROTOCOL");
    if (!packet_.contains("work") || !packet_["work"].is_object()) invalid_packet();
    const Value& work = packet_["work"];
    progress_.emplace(work, send_, protocol == 2);
    // A missing key becomes a null temporary, kept alive by the reference, and fails the type
    // checks that follow.
    const Value& job_id = work.contains("job_id") ? work["job_id"] : Value();
    const Value& attempt = work.contains("attempt") ? work["attempt"] : Value();
    if (!job_id.is_string() || !is_integer(attempt) || attempt.get<std::int64_t>() < 1) invalid_packet();
    identity_ = journal_identity(job_id.get<std::string>(), attempt.get<std::int64_t>());
    const Value& plan = work.contains("plan") ? work["plan"] : Value();
    // This is the plan's own protocol number, separate from worker_protocol, and it must be 1 even
    // when the worker speaks 2.
    if (!plan.is_object() || !is_integer(plan.value("protocol", Value())) || plan["protocol"] != 1 ||
        !(plan.value("kind", Value()) == "turn" || plan.value("kind", Value()) == "walkthrough"))
        throw WorkerError("UNSUPPORTED_WORK");
    // Receipts are turned on by the value true alone; other values, such as 1 or "true", leave
    // them off.
    receipts_ = packet_.value("operation_receipts", Value(false)) == true;
    Bytes key = journal_key(packet_);
    const std::string& account = text(packet_, "account_id");

    journal_.emplace(text(packet_, "journal_path"), key, account, kJournalQuota);
    // Recovery runs before the lookup, so the state tested below is the one after recovery.
    journal_->recover(identity_);
    std::optional<Journal::Entry> earlier;
    try {
        earlier = journal_->get(identity_);
    } catch (const JournalError& error) {
        // A missing entry is the normal case for a new attempt. Other journal errors must stop the
        // run, or it could repeat work that is already recorded.
        if (error.kind() != JournalError::Kind::not_found) throw;
    }
    if (earlier) {
        // The attempt has been here before. If its result only awaits delivery, it is sent again
        // without a new model call; in any other state the run stops, since going on could do the
        // work twice.
        if (earlier->state != "sync_pending")
            throw WorkerError("Local work already exists; resolve it before retrying.");
        Value result = packet_of("result");
        result["result"] = earlier->payload.value("result", Value());
        send_(result);
        // Without an ack the entry is left unacknowledged and the run still ends normally.
        if (is_type(receive_(), "ack")) journal_->acknowledge(identity_);
        return;
    }

    std::vector<std::string> source_ids;
    if (packet_.contains("sources") && !packet_["sources"].is_null()) {
        if (!packet_["sources"].is_array()) invalid_packet();
        for (const auto& source : packet_["sources"]) source_ids.push_back(text(source, "id"));
    }
    bool resuming = work.contains("resume_attempt") && !work["resume_attempt"].is_null();
    // Questions over folders need the investigation; without a platform client nothing can be answered.
    has_sources_ = !source_ids.empty();
    // Refuses early what would fail later: step() dereferences platform, and finish() calls
    // outline_ok for a walkthrough.
    if ((has_sources_ && !services_.investigate) || !services_.platform ||
        (plan["kind"] == "walkthrough" && !services_.outline_ok))
        throw WorkerError("UNSUPPORTED_WORK");

    progress_->stage("preparing_sources");
    Value snapshots = Value::array();
    if (resuming) {
        const Value& resume = work["resume_attempt"];
        // The resumed attempt must be an earlier one: attempt 3 may resume 1 or 2, and attempt 1
        // has nothing to resume.
        if (!is_integer(resume) || resume.get<std::int64_t>() < 1 ||
            resume.get<std::int64_t>() >= attempt.get<std::int64_t>())
            throw WorkerError("Invalid resume attempt.");
        std::string earlier_id = journal_identity(job_id.get<std::string>(), resume.get<std::int64_t>());
        Value accepted = journal_->get(earlier_id).payload;
        // Saved steps belong to the plan they were made for, so they may be reused only when the
        // plan is the same.
        if (!same_value(accepted.value("work", Value()).value("plan", Value()), plan))
            throw WorkerError("Resume plan changed.");
        resume_steps_ = journal_->saved_steps(earlier_id);
        // The earlier attempt's snapshots are reused instead of being read anew by source id, so
        // the resumed work sees the same file contents.
        snapshots = accepted.value("snapshots", Value::array());
        has_sources_ = !snapshots.empty();
        // The test is repeated because the earlier one looked at the packet's sources, and these
        // snapshots may exist when that list is empty.
        if (has_sources_ && !services_.investigate) throw WorkerError("UNSUPPORTED_WORK");
    } else {
        std::int64_t allowance = kMaxSourceBytes;
        for (const auto& id : source_ids) {
            Snapshot snapshot = journal_->snapshot(id);
            // One allowance is shared by all sources, while the file limit applies to each.
            // Sources of 20,000,000 and 15,000,000 bytes leave 13,554,432 and then -1,445,568, so
            // the second is refused; reaching exactly 0 is still allowed.
            allowance -= static_cast<std::int64_t>(snapshot.bytes());
            if (allowance < 0 || snapshot.files.size() > kMaxSourceFiles) throw SourceError("SOURCE_LIMIT");
            Value files = Value::object();
            for (const auto& [path, file] : snapshot.files) {
                files[path] = Value::object();
                files[path]["text"] = file.text;
                files[path]["sha256"] = file.sha256;
            }
            Value copy = Value::object();
            copy["id"] = id;
            copy["digest"] = snapshot.digest;
            copy["files"] = std::move(files);
            snapshots.push_back(std::move(copy));
        }
    }
    Value payload = Value::object();
    payload["work"] = work;
    payload["resume_steps"] = resume_steps_;
    payload["snapshots"] = snapshots;
    // Stored before the first dispatch. A later attempt that resumes this one reads the plan and
    // the snapshots back from this payload.
    journal_->accept(identity_, payload);
    measurements_.elapsed("prepare_ms", measurements_.start());
    progress_->diagnostics(measurements_.snapshot());

    if (has_sources_) return finish(investigate(snapshots));

    // Direct generation: one text operation.
    std::string fingerprint = sha256_hex(canonical_ascii(plan, true));
    // Direct generation has one step, number 0. Its fingerprint covers the whole plan, so permit()
    // can tell whether a saved step 0 was made from the same input.
    Access access = permit(0, fingerprint);
    std::string answer;
    std::size_t answer_characters = 0;
    // Keeps a running character count, so a long answer is not recounted for each piece. The limit
    // is tested after the piece has been forwarded as progress, and exceeding it ends the stream
    // by exception, which is why the callback itself returns true.
    const Value usage = step(access, plan.value("request", Value::object()), false, [&](const std::string& piece) {
        answer += piece;
        answer_characters += text::scalarCount(piece);
        progress_->text(piece);
        if (answer_characters > kMaxAnswerCharacters) throw WorkerError("ANSWER_LIMIT");
        return true;
    });
    // The only call is over, so the access is replaced by an empty one rather than kept through
    // saving and delivery.
    access = Access{};
    record_usage(measurements_, {usage});
    if (isBlank(answer) || answer_characters > kMaxAnswerCharacters) throw WorkerError("INVALID_ANSWER");
    Value result = Value::object();
    result["text"] = answer;
    const Value& completion = measurements_.completion;
    // Completion is an object only if the stream delivered one; its two fields are copied only
    // when present, so the result carries no nulls for them.
    if (completion.is_object()) {
        if (completion.contains("stop_reason")) result["stop_reason"] = completion["stop_reason"];
        if (completion.contains("max_output_tokens")) result["max_output_tokens"] = completion["max_output_tokens"];
    }
    // The answer is saved as the response of step 0 before finish() can fail on the outline or the
    // delivery.
    journal_->response(identity_, 0, result);
    finish(result);
}

// Turns the snapshots back from JSON into typed form and hands the question over with callbacks
// for access, checkpoints, text and model calls. New and resumed runs both pass through here. The
// callbacks hold this, so they must not be used after the run ends.
Value WorkRun::investigate(const Value& accepted) {
    const Value& plan = packet_["work"]["plan"];
    Investigation question;
    question.provider = plan.value("provider", "");
    question.model = plan.value("model", "");
    question.request = plan.value("request", Value::object());
    for (const auto& copy : accepted) {
        Snapshot snapshot;
        snapshot.source_id = copy.value("id", "");
        snapshot.digest = copy.value("digest", "");
        const Value& files = copy.contains("files") ? copy["files"] : Value::object();
        for (auto it = files.begin(); it != files.end(); ++it)
            snapshot.files.emplace_back(it.key(),
                                        SourceFile{it.value().value("text", ""), it.value().value("sha256", "")});
        question.snapshots.push_back(std::move(snapshot));
    }
    question.permit = [this](int step, const std::string& fingerprint) { return permit(step, fingerprint); };
    // Only values with a response and an integer step are saved; others are ignored without an
    // error.
    question.checkpoint = [this](const Value& value) {
        if (value.is_object() && value.contains("response") && value.contains("step") && is_integer(value["step"]))
            journal_->response(identity_, value["step"].get<int>(), value);
    };
    question.text = [this](const std::string& piece) { progress_->text(piece); };
    // Adapts a callback that returns nothing to the one step() expects. It always answers true, so
    // the investigation cannot stop a stream through its return value, and it asks for whole
    // replies.
    question.call = [this](Access& access, const Value& request, const std::function<void(const std::string&)>& piece) {
        return step(access, request, true, [&piece](const std::string& text) {
            piece(text);
            return true;
        });
    };
    question.clock = services_.clock;
    Value outcome = services_.investigate(question);

    // A usage value that is not an array counts as no usage at all.
    const Value usage = outcome.value("usage", Value::array());
    record_usage(measurements_,
                 usage.is_array() ? std::vector<Value>(usage.begin(), usage.end()) : std::vector<Value>{});
    const Value text = outcome.value("text", Value(""));
    // Counts the characters of the final text, since the separate model calls may have streamed
    // text that is not part of the answer. The local variable text does not hide the namespace in
    // text::scalarCount, because a name before :: is not looked up among variables.
    measurements_.set(
        "output_characters",
        text.is_string() ? static_cast<std::int64_t>(text::scalarCount(text.get_ref<const std::string&>())) : 0);
    return outcome;
}

// One measured platform call with the plan's provider and model; returns the call's usage counts. With
// `whole`, a reply that the model's output limit cut off fails with "output_incomplete".
Value WorkRun::step(Access& access, const Value& request, bool whole,
                    const std::function<bool(const std::string&)>& on_text) {
    const Value& plan = packet_["work"]["plan"];
    measured_text(
        measurements_,
        [&](const std::function<bool(const StreamEvent&)>& each) {
            // The completeness check sees each event before the measuring callback does, so a
            // cut-off reply throws before that event is passed on.
            services_.platform->events(plan.value("provider", ""), access, plan.value("model", ""), request,
                                       [&](const StreamEvent& event) {
                                           if (whole) check_output_complete(event);
                                           return each(event);
                                       });
        },
        on_text);
    return measurements_.usage;
}

// Common end of both paths: check, save, deliver, acknowledge. It takes the result by value
// because it adds the diagnostics to it.
void WorkRun::finish(Value result) {
    const Value& plan = packet_["work"]["plan"];
    // An unusable outline is refused before complete(), so it is not stored as a finished result.
    // Without a section_count the check receives "auto".
    if (plan["kind"] == "walkthrough" &&
        !services_.outline_ok(result.value("text", ""), plan.value("section_count", Value("auto"))))
        throw ProviderError("INVALID_WALKTHROUGH_OUTLINE");

    // One snapshot serves both the result and the progress packet, so the two report the same
    // numbers.
    Value diagnostics = measurements_.snapshot();
    result["diagnostics"] = diagnostics;
    progress_->diagnostics(diagnostics);
    progress_->stage("validating");
    // The result must be in the journal before it is sent; if the app goes away after this line,
    // the finished work is still stored.
    journal_->complete(identity_, result);
    progress_->stage("syncing");
    Value delivered = packet_of("result");
    delivered["result"] = result;
    send_(delivered);
    // Any reply other than an ack leaves the entry unacknowledged but does not fail the run.
    if (is_type(receive_(), "ack")) journal_->acknowledge(identity_);
}

// One exchange with the app: it sends the step and the request hash, and expects an access object
// back. permit() uses it for the first access of a step and StepDispatch for later ones. Any other
// reply counts as a refusal.
Value WorkRun::refresh_access(int step, const std::string& fingerprint) {
    Value dispatch = packet_of("dispatch");
    dispatch["step"] = step;
    dispatch["request_hash"] = fingerprint;
    send_(dispatch);
    Value reply = receive_();
    if (!is_type(reply, "tallwick_access") || !reply.contains("access") || !reply["access"].is_object())
        throw WorkerError("DISPATCH_DENIED");
    return reply["access"];
}

void WorkRun::remember(int step, const std::string& operation_id) {
    // The journal comes first, so the operation id is on record even if the app never confirms it.
    // A resumed attempt needs that id to continue the same operation.
    journal_->operation(identity_, step, operation_id);
    if (!receipts_) return;
    Value receipt = packet_of("operation");
    receipt["operation_id"] = operation_id;
    receipt["step"] = step;
    send_(receipt);
    if (!is_type(receive_(), "ack")) throw WorkerError("OPERATION_NOT_SAVED");
}

// The app side of one step's access: a fresh access is one more dispatch exchange for the same step, and a
// new operation is journaled (and, when asked for, acknowledged by the app).
class WorkRun::StepDispatch final : public AccessDispatch {
public:
    StepDispatch(WorkRun& run, int step, std::string fingerprint)
        : run_(run), step_(step), fingerprint_(std::move(fingerprint)) {}
    Value refresh_access() override { return run_.refresh_access(step_, fingerprint_); }
    void remember(const std::string& operation_id) override { run_.remember(step_, operation_id); }

private:
    // A reference, so an access that still holds this object must not be used after the run is
    // gone. The fingerprint is an owned copy for the opposite reason: the caller's string may end
    // sooner.
    WorkRun& run_;
    int step_;
    std::string fingerprint_;
};

// Obtains the access for one step and ties it to an operation saved by the resumed attempt, if
// there is one. The order is reserve, compare, dispatch, then record the operation.
Access WorkRun::permit(int step, const std::string& fingerprint) {
    double start = measurements_.now();
    progress_->stage(has_sources_ ? "investigating" : "generating");
    Value request = Value::object();
    request["request_hash"] = fingerprint;
    // The step is reserved before the app is asked, so a run that stops during the exchange leaves
    // a trace of it.
    journal_->reserve_step(identity_, step, request);
    std::string key = std::to_string(step);
    const Value* saved = resume_steps_.contains(key) ? &resume_steps_[key] : nullptr;
    // The same step number with a different hash means other input, and the saved operation must
    // not be attached to it.
    if (saved && saved->value("request", Value()).value("request_hash", Value()) != fingerprint)
        throw WorkerError("Saved dispatch inputs changed.");
    Access access =
        Access::through(refresh_access(step, fingerprint), std::make_shared<StepDispatch>(*this, step, fingerprint));
    if (saved) {
        // A saved operation id replaces the one in the new access, so the step continues that
        // operation instead of starting another. If no id was saved, the run goes on only when the
        // app states that the dispatch was never issued; otherwise the step might be carried out
        // twice.
        const Value operation = saved->value("platform_operation_id", Value());
        if (operation.is_string()) access.value["operation_id"] = operation;
        else if (access.value.value("dispatch_previously_unissued", Value()) != true)
            throw WorkerError("Saved dispatch has no replayable operation.");
    }
    const Value operation = access.value.value("operation_id", Value());
    // The id may come from the saved step or from the app's access. Either way it is recorded
    // under the current attempt, so this attempt can be resumed in turn.
    if (operation.is_string()) remember(step, operation.get<std::string>());
    // The time includes waiting for the app's replies, the receipt among them.
    measurements_.elapsed("permit_ms", start);
    return access;
}

}  // namespace

// Collects bytes up to a newline and parses them as one object. Bytes read beyond the newline stay
// in the buffer for the next call. A last line that ends without a newline is still parsed, while
// end of input with nothing collected is an invalid packet.
Value PacketReader::read_packet() {
    std::string line;
    std::size_t characters = 0;
    bool ended = false;
    while (!ended) {
        if (position_ == buffer_.size()) {
            if (eof_) break;
            buffer_.resize(1 << 16);
            ssize_t n;
            // A read interrupted by a signal is repeated. A result of 0 or another error then ends
            // the input for good, as eof_ is never reset here.
            do n = ::read(fd_, buffer_.data(), buffer_.size());
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                eof_ = true;
                buffer_.clear();
                position_ = 0;
                break;
            }
            buffer_.resize(static_cast<std::size_t>(n));
            position_ = 0;
        }
        std::size_t start = position_;
        while (position_ < buffer_.size()) {
            char c = buffer_[position_++];
            // Continuation bytes of UTF-8 add 0, so the limit is in characters: "é" and a newline
            // are 3 bytes but count as 2. Testing at each byte stops an endless line before it
            // fills the memory.
            characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
            if (characters > kMaxPacketCharacters) invalid_packet();
            if (c == '\n') {
                ended = true;
                break;
            }
        }
        // The newline is appended as well; the JSON parser skips it as whitespace.
        line.append(buffer_, start, position_ - start);
    }
    if (line.empty()) invalid_packet();
    Value value = parse_value(line);
    if (value.is_discarded() || !value.is_object()) invalid_packet();
    return value;
}

// Job "job" with attempt 3 gives "job:3". Entries are found again by this text, so changing the
// format would cut off those already stored.
std::string journal_identity(const std::string& job_id, std::int64_t attempt) {
    return job_id + ":" + std::to_string(attempt);
}

void write_packet(int fd, const Value& packet) {
    // Compact output escapes newlines inside strings, so the one added below is the only one and
    // marks the end of the packet. Invalid UTF-8 is replaced instead of making dump throw.
    std::string line = packet.dump(-1, ' ', false, Value::error_handler_t::replace);
    line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        // A pipe may take only part of the line. If 60 of 100 bytes go out, the next round writes
        // the remaining 40.
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error("cannot write to the app");
        }
        done += static_cast<std::size_t>(n);
    }
}

// A missing or unknown mode is treated as a work run, whose own checks then decide. Only indexing
// gets no receive callback.
void execute(const Value& packet, const Services& services, const std::function<void(const Value&)>& send,
             const std::function<Value()>& receive) {
    Value mode = packet.value("mode", Value());
    if (mode == "index") return index_run(packet, send, services.clock);
    if (mode == "outbox") return outbox(packet, send, receive);
    WorkRun(packet, services, send, receive).run();
}

int run_worker(int in_fd, int out_fd, const Services& given) {
    // Works on a copy, because the clock and the platform may be filled in below and the caller's
    // services are const.
    Services services = given;
    if (!services.clock) {
        services.clock = [] {
            // A steady clock never runs backwards, so changes of the system time cannot distort
            // the measured durations.
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
    // One reader serves the first packet and all later replies. A second one would miss bytes that
    // the first has already buffered.
    PacketReader reader(in_fd);
    auto send = [out_fd](const Value& packet) { write_packet(out_fd, packet); };
    auto receive = [&reader] { return reader.read_packet(); };
    Value error = packet_of("error");
    try {
        Value packet = reader.read_packet();
        const Value url = packet.value("platform_url", Value());
        if (!url.is_null() && !url.is_string()) throw PlatformAddressError();
        // A missing or null address is passed as an empty optional, which leaves the choice to
        // platform_base.
        const std::string base =
            platform_base(url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt);
        if (services.connect) services.platform = services.connect(base);
        execute(packet, services, send, receive);
        return 0;
    } catch (const ProviderError& failure) {
        // A ProviderError tells the app its code, its detail and whether a retry makes sense.
        error["code"] = failure.code();
        error["detail"] = failure.detail();
        error["retryable"] = failure.retryable();
    } catch (const std::exception&) {
        // Other failures share one fixed code; their message is not sent to the app.
        error["code"] = "LOCAL_WORK_NEEDS_ATTENTION";
    }
    try {
        // Sending can fail too, for instance when the app has closed the pipe. That is ignored, so
        // the exit status is still returned.
        send(error);
    } catch (const std::exception&) {}
    return 1;
}

int worker_main(int argc, char** argv, const Services& services) {
    if (argc == 2 && std::strcmp(argv[1], "--protocol-info") == 0) {
        static constexpr char line[] = "{\"protocols\": [1, 2]}\n";
        // The array's size includes the terminating zero, which must not be written. A short write
        // counts as failure.
        return ::write(1, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1) ? 0 : 1;
    }
    // With the signal ignored, writing to a closed pipe returns an error that write_packet turns
    // into an exception, instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (const char* at = std::getenv("ORVAN_WORKER_TEST_KILL_AT")) {
        // Lets a test end the process at a chosen journal statement: with the value 3, the third
        // call of the hook kills it. SIGKILL cannot be caught, so no cleanup runs, as in a real
        // crash. Text that is not a number gives 0, which the count, starting at 1, does not meet.
        long target = std::strtol(at, nullptr, 10);
        Journal::set_statement_hook([target, count = 0L](const char*) mutable {
            if (++count == target) ::kill(::getpid(), SIGKILL);
        });
    }
    return run_worker(0, 1, services);
}

}  // namespace orvan::worker
