#pragma once

// The top level of the worker: packet framing, the three modes and how a run ends.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "worker/canonical_json.h"
#include "worker/platform.h"
#include "worker/snapshot.h"

namespace orvan::worker {

inline constexpr std::size_t kMaxPacketCharacters = 16'777'216;  // line feed included

// Buffered reading of packets from a file descriptor.
class PacketReader {
public:
    explicit PacketReader(int fd) : fd_(fd) {}
    // One packet: a JSON object on one line. Throws WorkerError "INVALID_HOST_PACKET" at the end of input,
    // for an over-long line, a line that is not JSON or a value that is not an object.
    Value read_packet();

private:
    int fd_;
    std::string buffer_;
    std::size_t position_ = 0;
    bool eof_ = false;
};

// The journal id of one attempt of a job: the job id, ":" and the attempt in decimal. The app names the same
// attempt with the same text (its question key).
std::string journal_identity(const std::string& job_id, std::int64_t attempt);

// Writes the packet on one line (UTF-8, not escaped) and flushes it at once.
void write_packet(int fd, const Value& packet);

// What a question over folders hands to the investigation.
struct Investigation {
    std::string provider;
    std::string model;
    Value request;
    std::vector<Snapshot> snapshots;  // the accepted copies, in the order of the start packet's sources
    std::function<Access(int step, const std::string& fingerprint)> permit;  // before every platform call
    std::function<void(const Value&)> checkpoint;  // a value with `response` (and `step`) is journaled
    std::function<void(const std::string&)> text;  // answer text as it grows
    // One platform step under `access`: the text operation with `request` (messages, system, effort,
    // max_tokens, output_schema), each piece of the reply handed to `piece`. Returns the step's usage counts
    // (empty when the platform reported none); throws ProviderError "output_incomplete" when the model's output
    // limit cut the reply off.
    std::function<Value(Access& access, const Value& request, const std::function<void(const std::string&)>& piece)>
        call;
    std::function<double()> clock;  // monotonic seconds
};

// What the runner uses beyond the pipes. A missing piece makes the work that needs it unavailable.
struct Services {
    std::shared_ptr<Platform> platform;
    // Checks a walkthrough outline against its section count ("auto" or a number).
    std::function<bool(const std::string& text, const Value& section_count)> outline_ok;
    std::function<double()> clock;  // monotonic seconds; default steady_clock
    // Answers a question over folders; its outcome has `text`, `citations`, `usage`, `source_snapshots`, `steps`.
    std::function<Value(const Investigation&)> investigate;
    // Makes `platform` from the start packet's checked platform address, when set.
    std::function<std::shared_ptr<Platform>(const std::string& base)> connect;
};

// Runs one start packet. `receive` reads the next reply.
void execute(const Value& packet, const Services& services, const std::function<void(const Value&)>& send,
             const std::function<Value()>& receive);

// The whole process after the command line: reads the start packet, runs it, turns failures into "error"
// packets. Returns the exit status.
int run_worker(int in_fd, int out_fd, const Services& services);

// The program: "--protocol-info" alone prints the protocols line; anything else runs one start packet from
// standard input. ORVAN_WORKER_TEST_KILL_AT=<n> (used by the reliability tests) kills the process after the
// n-th statement inside a journal transaction.
int worker_main(int argc, char** argv, const Services& services);

}  // namespace orvan::worker
