#pragma once

// The worker's encrypted SQLite journal: accepted work with its steps, results awaiting delivery and the
// folders' snapshots, scoped row by row to an account. Only payload columns are sealed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "worker/canonical_json.h"
#include "worker/snapshot.h"

struct sqlite3;

namespace orvan::worker {

inline constexpr std::uint64_t kDefaultJournalBudget = 268'435'456;  // 256 MiB
inline constexpr std::uint64_t kJournalQuota = 17'179'869'184;       // 16 GiB
inline constexpr std::size_t kMaxSealedValue = 67'108'864;           // 64 MiB of plaintext
inline constexpr int kMaxSteps = 20;

// A snapshot's payload in its compact JSON form ({"digest":..,"files":[[path,text,sha256],..]}), written and
// read without building a JSON value; the reader gives nothing for any other shape. The reader checks that names and
// digests are UTF-8 but takes file texts as they stand: capture let in UTF-8 alone and the sealed payload
// authenticates before it is read.
std::string snapshot_payload_text(const Snapshot& snapshot);
std::optional<Snapshot> read_snapshot_payload(std::string_view text, const std::string& source_id);

class Journal {
public:
    // Opens or creates the journal. `now` is the wall clock in seconds since 1970 (default: the system's);
    // `pause` waits the given seconds between tries to switch a locked database to write-ahead logging
    // (default: the thread sleeps).
    Journal(const std::string& path, Bytes key, std::string account, std::uint64_t max_bytes = kDefaultJournalBudget,
            std::function<double()> now = {}, std::function<void(double)> pause = {});
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    void close();

    struct Entry {
        std::string state;
        Value payload;
    };
    void accept(const std::string& work_id, const Value& payload);
    Entry get(const std::string& work_id);
    Value saved_steps(const std::string& work_id);
    void reserve_step(const std::string& work_id, int number, const Value& request);
    void operation(const std::string& work_id, int number, const std::string& operation_id);
    void response(const std::string& work_id, int number, const Value& response);
    void complete(const std::string& work_id, const Value& result);

    struct Delivery {
        std::string id;
        Value payload;
    };
    std::vector<Delivery> outbox(int limit = 8, const std::vector<std::string>& exclude = {});
    struct Status {
        std::int64_t pending = 0;
        std::int64_t conflicts = 0;
    };
    Status delivery_status();
    void defer_delivery(const std::string& work_id, bool conflict = false);
    void acknowledge(const std::string& work_id);
    std::vector<std::pair<std::string, std::string>> recover(const std::optional<std::string>& work_id = {});

    // Returns {source_id, digest, file_count, bytes, captured_at}.
    Value store_snapshot(const Snapshot& snapshot, std::optional<double> captured_at = {});
    Snapshot snapshot(const std::string& source_id);
    void forget_snapshot(const std::string& source_id);
    void erase_account();

    // Called after every statement that runs inside a write transaction, with a short label; lets a test
    // build stop the process between the statements of one transaction.
    static void set_statement_hook(std::function<void(const char*)> hook);

    // The sealed form of a value for `identity` (exposed for tests and benchmarks).
    Bytes seal(const std::string& identity, const Value& value) const;
    Value open(const std::string& identity, const Bytes& raw) const;
    // A snapshot's sealed payload: its digest and [path, text, sha256] triples in file order.
    Bytes seal_snapshot(const Snapshot& snapshot) const;
    Snapshot open_snapshot(const std::string& source_id, Bytes raw) const;  // opened where it is

private:
    class Transaction;
    void exec(const char* sql);
    void budget(std::int64_t incoming);
    double now() const;

    sqlite3* db_ = nullptr;
    Bytes key_;
    std::string account_;
    std::uint64_t max_bytes_;
    std::function<double()> now_;
};

}  // namespace orvan::worker
