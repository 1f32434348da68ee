/*
 * Keeps an encrypted SQLite journal of an account's work and folder snapshots, so that dispatches
 * and results outlive a crash. accept() stores work as prepared, reserve_step() and response()
 * bracket each dispatch while it is running, complete() makes it sync_pending, and acknowledge()
 * makes it completed once outbox() has handed it out. recover() sets work aside as needs_attention
 * when a dispatch has no known response. Payloads are sealed and bound to their account and row,
 * while ids and states stay readable for the queries. State changes run in a Transaction, which
 * rolls back unless it is committed.
 */
#include "worker/journal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/JsonString.h"
#include "base/Text.h"
#include "worker/crypto.h"
#include "worker/errors.h"

namespace orvan::worker {
namespace {

// One hook for the whole process, shared by the journals open in it. As a function-local static it
// is built on first use, and it is empty until set_statement_hook() fills it.
std::function<void(const char*)>& statement_hook() {
    static std::function<void(const char*)> hook;
    return hook;
}

// sqlite3_errmsg describes the latest failed call on the connection, so this has to run before
// another call on it. A null connection, as after close(), gives "?" in place of a message.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw JournalError(JournalError::Kind::database, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "?"));
}

// One prepared statement.
class Statement {
public:
    // When preparation fails SQLite leaves stmt_ null, so throwing from the constructor, which
    // skips the destructor, leaks nothing.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1 while result columns count from 0: bind(1, ...) fills the first
    // question mark and text(0) reads the first column. SQLITE_TRANSIENT makes SQLite copy the
    // text, so a temporary may be passed.
    Statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_STATIC means the bytes are not copied: the blob must stay alive and unchanged until
    // the statement has run. The callers keep it in a local declared before the statement.
    Statement& bind(int i, const Bytes& blob) {
        sqlite3_bind_blob64(stmt_, i, blob.data(), blob.size(), SQLITE_STATIC);
        return *this;
    }
    Statement& bind(int i, std::int64_t value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    Statement& bind_double(int i, double value) {
        sqlite3_bind_double(stmt_, i, value);
        return *this;
    }
    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "step");
    }
    // For statements that return no rows. The hook fires after the statement has taken effect but
    // before the commit, and only inside an open transaction; an exception thrown from it unwinds
    // through Transaction and undoes the work.
    void run(const char* label) {
        step();
        if (sqlite3_get_autocommit(db_) == 0 && statement_hook()) statement_hook()(label);
    }
    // The value is fetched before its length, because sqlite3_column_text may convert it and so
    // change what sqlite3_column_bytes reports. A NULL column reads as an empty string.
    std::string text(int i) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
    // as empty Bytes.
    Bytes blob(int i) {
        auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
        return p ? Bytes(p, p + sqlite3_column_bytes(stmt_, i)) : Bytes();
    }
    std::int64_t integer(int i) { return sqlite3_column_int64(stmt_, i); }
    double real(int i) { return sqlite3_column_double(stmt_, i); }

private:
    // Kept for error messages; the connection belongs to the Journal and has to outlive the
    // statement.
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

JournalConflict conflict(const char* text) { return JournalConflict(text); }

JournalError not_found(const std::string& what) {
    return JournalError(JournalError::Kind::not_found, what + " not found");
}

// Searches objects and arrays at any depth. The member's name decides, not its value:
// {"a":[{"access_token":null}]} is refused too.
bool holds_credential(const Value& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const auto& key = it.key();
            if (key == "credential" || key == "access_token" || key == "authorization" || key == "refresh_token")
                return true;
            if (holds_credential(it.value())) return true;
        }
    } else if (value.is_array()) {
        for (const auto& item : value)
            if (holds_credential(item)) return true;
    }
    return false;
}

// The name a step's payload is sealed under, for example "w1:0" for the first step of work "w1".
// It must be built the same way for sealing and opening, or authentication fails.
std::string step_identity(const std::string& work_id, int number) { return work_id + ":" + std::to_string(number); }

// Run at each open, so every statement must do nothing harmful on a file that already has the
// tables. Deleting a work row takes its steps and delivery rows with it through the foreign keys;
// snapshots belong to no work and have to be deleted on their own. INSERT OR IGNORE keeps the
// version number already stored in an existing file, which the constructor then checks.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS work (account TEXT NOT NULL, id TEXT NOT NULL, state TEXT NOT NULL,
  payload BLOB NOT NULL, PRIMARY KEY (account, id));
CREATE TABLE IF NOT EXISTS steps (account TEXT NOT NULL, work_id TEXT NOT NULL, number INTEGER NOT NULL,
  state TEXT NOT NULL, payload BLOB NOT NULL, PRIMARY KEY (account, work_id, number),
  FOREIGN KEY (account, work_id) REFERENCES work (account, id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS delivery (account TEXT NOT NULL, work_id TEXT NOT NULL, retry_at REAL NOT NULL,
  failures INTEGER NOT NULL, conflict INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (account, work_id),
  FOREIGN KEY (account, work_id) REFERENCES work (account, id) ON DELETE CASCADE);
CREATE TABLE IF NOT EXISTS delivery_schema (name TEXT PRIMARY KEY, version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS snapshots (account TEXT NOT NULL, source_id TEXT NOT NULL, digest TEXT NOT NULL,
  file_count INTEGER NOT NULL, bytes INTEGER NOT NULL, captured_at REAL NOT NULL, payload BLOB NOT NULL,
  PRIMARY KEY (account, source_id));
INSERT OR IGNORE INTO delivery_schema VALUES ('delivery', 1);
PRAGMA user_version = 1;
)";

}  // namespace

namespace {

// Writes the compact payload through `put(data, size)`, in order.
template <class Put>
void write_snapshot_payload(const Snapshot& snapshot, Put&& put) {
    // Which bytes need an escape in the compact form, and how.
    static const auto escapes = [] {
        std::array<const char*, 256> table{};
        static char controls[32][7];
        for (int c = 0; c < 32; ++c) {
            std::snprintf(controls[c], sizeof controls[c], "\\u%04x", c);
            table[c] = controls[c];
        }
        table['\b'] = "\\b";
        table['\f'] = "\\f";
        table['\n'] = "\\n";
        table['\r'] = "\\r";
        table['\t'] = "\\t";
        table['"'] = "\\\"";
        table['\\'] = "\\\\";
        return table;
    }();
    auto string = [&](const std::string& value) {
        put("\"", 1);
        const char* data = value.data();
        std::size_t i = 0;
        while (i < value.size()) {
            // Copies the longest stretch that needs no escape in one go, then handles the byte
            // that stopped it. For a"b that is the run a, the escape \" and the run b. The run may
            // stop only at a byte that has an entry in the table, since the other entries are null
            // and strlen would read through them.
            std::size_t run = jsonPlainRun(std::string_view(data + i, value.size() - i));
            put(data + i, run);
            i += run;
            if (i < value.size()) {
                const char* escape = escapes[static_cast<unsigned char>(data[i++])];
                put(escape, std::strlen(escape));
            }
        }
        put("\"", 1);
    };
    put("{\"digest\":", 10);
    string(snapshot.digest);
    put(",\"files\":[", 10);
    bool first = true;
    for (const auto& [path, file] : snapshot.files) {
        // The comma goes in front of every file but the first, so an empty snapshot gives
        // "files":[] and no comma trails.
        put(first ? "[" : ",[", first ? 1 : 2);
        first = false;
        string(path);
        put(",", 1);
        string(file.text);
        put(",", 1);
        string(file.sha256);
        put("]", 1);
    }
    put("]}", 2);
}

// Room enough for the payload in most cases: its strings plus a sixteenth for escapes.
std::size_t payload_room(const Snapshot& snapshot) {
    // The 32 bytes cover the 24 of fixed text around the digest and the list, and the 12 per file
    // cover its brackets, quotes and commas, which come to 11. The result is a hint for reserve():
    // text with many escapes outgrows it and merely costs a reallocation.
    std::size_t size = 32 + snapshot.digest.size();
    for (const auto& [path, file] : snapshot.files) size += path.size() + file.text.size() + file.sha256.size() + 12;
    return size + size / 16;
}

// Appends the compact payload to `out` (a std::string or Bytes), after reserving room for it and `extra`.
template <class Out>
void append_snapshot_payload(Out& out, const Snapshot& snapshot, std::size_t extra = 0) {
    out.reserve(out.size() + payload_room(snapshot) + extra);
    using Unit = typename Out::value_type;
    // Unit is char or a byte type depending on the container; the cast lets one writer serve both
    // without converting the data.
    write_snapshot_payload(snapshot, [&](const char* data, std::size_t n) {
        const auto* units = reinterpret_cast<const Unit*>(data);
        out.insert(out.end(), units, units + n);
    });
}

// The exact size of the compact payload.
std::size_t snapshot_payload_size(const Snapshot& snapshot) {
    // A dry run of the same writer, so the count includes every escape and cannot drift from what
    // is later written.
    std::size_t size = 0;
    write_snapshot_payload(snapshot, [&](const char*, std::size_t n) { size += n; });
    return size;
}

// An open handle on one row's blob, for reading or writing it in place.
class Blob {
public:
    // A constructor that throws never reaches its destructor, so the handle is closed by hand
    // before fail().
    Blob(sqlite3* db, const char* table, const char* column, std::int64_t row, bool write) : db_(db) {
        if (sqlite3_blob_open(db, "main", table, column, row, write ? 1 : 0, &blob_) != SQLITE_OK) {
            sqlite3_blob_close(blob_);
            blob_ = nullptr;
            fail(db, "blob");
        }
    }
    ~Blob() { sqlite3_blob_close(blob_); }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    std::size_t size() const { return static_cast<std::size_t>(sqlite3_blob_bytes(blob_)); }
    void read(std::uint8_t* into, std::size_t size, std::size_t offset) {
        if (sqlite3_blob_read(blob_, into, static_cast<int>(size), static_cast<int>(offset)) != SQLITE_OK)
            fail(db_, "blob read");
    }
    // A blob handle cannot change the size of the value: a write past its end is an error. The row
    // must therefore be created at its full size beforehand.
    void write(const std::uint8_t* from, std::size_t size, std::size_t offset) {
        if (sqlite3_blob_write(blob_, from, static_cast<int>(size), static_cast<int>(offset)) != SQLITE_OK)
            fail(db_, "blob write");
    }

private:
    sqlite3* db_;
    sqlite3_blob* blob_ = nullptr;
};

// Seals the payload piece by piece straight into a blob sized for it: the nonce, the encrypted payload, the tag.
// Neither the plaintext nor the sealed form is ever held whole.
void seal_snapshot_into(Blob& blob, const Bytes& key, const std::string& aad, const Snapshot& snapshot) {
    constexpr std::size_t kPiece = 1 << 20;
    // The sealer carries its state from piece to piece, so the pieces have to be sealed in payload
    // order, and the tag can be taken only after the last one.
    PieceSealer sealer(key, aad);
    blob.write(sealer.nonce().data(), kNonceBytes, 0);
    std::size_t offset = kNonceBytes;
    std::vector<std::uint8_t> piece;
    piece.reserve(kPiece);
    auto flush = [&] {
        // Encrypts the buffer where it lies; what is written next is the sealed form, and clear()
        // keeps the capacity for the next piece.
        sealer.seal(piece.data(), piece.size());
        blob.write(piece.data(), piece.size(), offset);
        offset += piece.size();
        piece.clear();
    };
    write_snapshot_payload(snapshot, [&](const char* data, std::size_t n) {
        while (n > 0) {
            // A write may be longer than the space left, as a large file's text is, so it is
            // split. A payload of 2.5 MiB leaves as two full pieces of 1 MiB and a last one of
            // half that size.
            const std::size_t take = std::min(n, kPiece - piece.size());
            piece.insert(piece.end(), reinterpret_cast<const std::uint8_t*>(data),
                         reinterpret_cast<const std::uint8_t*>(data) + take);
            data += take;
            n -= take;
            if (piece.size() == kPiece) flush();
        }
    });
    // The last piece is usually short. When the payload ends exactly on a piece boundary the
    // buffer is already empty and there is nothing to flush.
    if (!piece.empty()) flush();
    const auto tag = sealer.tag();
    // The blob was sized from an earlier pass over the snapshot. If this pass came out shorter,
    // zero bytes would remain between the payload and the tag, so the mismatch is thrown and the
    // caller's transaction rolls back.
    if (offset + kTagBytes != blob.size())
        throw JournalError(JournalError::Kind::database, "a snapshot payload changed size while it was sealed");
    blob.write(tag.data(), kTagBytes, offset);
}

}  // namespace

// The plaintext form that read_snapshot_payload() reads back, as one string.
std::string snapshot_payload_text(const Snapshot& snapshot) {
    std::string out;
    append_snapshot_payload(out, snapshot);
    return out;
}

namespace {

// Reads one JSON string at text[i] (at its opening quote); false when it is not one, or when `check` and it
// is not UTF-8. File texts go unchecked: capture let in UTF-8 alone, and the payload authenticated as sealed.
bool read_string(std::string_view text, std::size_t& i, std::string& out, bool check = true) {
    if (i >= text.size() || text[i] != '"') return false;
    ++i;
    out.clear();
    // The decoder leaves i at the closing quote, which the increment below steps over. Any other
    // stop, such as the end of the text, means the string is not whole.
    if (decodeJsonString(text, i, out) != JsonStringStop::quote) return false;
    ++i;
    return !check || text::isValidUTF8(out);
}

// Moves i only on a match, so a caller can try one token and then another at the same place. At
// the end of the text substr gives an empty view, which matches no token.
bool literal(std::string_view text, std::size_t& i, std::string_view expected) {
    if (text.substr(i, expected.size()) != expected) return false;
    i += expected.size();
    return true;
}

}  // namespace

// Accepts exactly the layout write_snapshot_payload() produces, without spaces and with the
// members in that order. Anything else gives nullopt, which does not mean damage: open_snapshot()
// then tries the general JSON parser.
std::optional<Snapshot> read_snapshot_payload(std::string_view text, const std::string& source_id) {
    Snapshot out;
    out.source_id = source_id;
    std::size_t i = 0;
    if (!literal(text, i, "{\"digest\":") || !read_string(text, i, out.digest) || !literal(text, i, ",\"files\":["))
        return std::nullopt;
    // An empty list closes at once. Otherwise the loop reads a file and then needs either the
    // closing bracket or a comma that promises another file.
    if (!literal(text, i, "]")) {
        for (;;) {
            std::string path, body, sha;
            if (!literal(text, i, "[") || !read_string(text, i, path) || !literal(text, i, ",") ||
                !read_string(text, i, body, false) || !literal(text, i, ",") || !read_string(text, i, sha) ||
                !literal(text, i, "]"))
                return std::nullopt;
            out.files.emplace_back(std::move(path), SourceFile{std::move(body), std::move(sha)});
            if (literal(text, i, "]")) break;
            if (!literal(text, i, ",")) return std::nullopt;
        }
    }
    // Text left over after the closing brace is refused too.
    if (!literal(text, i, "}") || i != text.size()) return std::nullopt;
    return out;
}

// BEGIN IMMEDIATE; commit at commit(), roll back when left without it.
class Journal::Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so what a method reads to check a state still
    // holds when it writes. If BEGIN itself throws, the destructor does not run and no rollback is
    // tried.
    explicit Transaction(Journal& journal) : journal_(journal) { journal_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Errors are ignored here, since the destructor may be running while another exception
        // unwinds. Statements declared after the transaction are finalized before this point.
        if (!done_) sqlite3_exec(journal_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        // done_ is set only after COMMIT succeeds; when it throws, the destructor still rolls
        // back.
        journal_.exec("COMMIT");
        done_ = true;
    }

private:
    Journal& journal_;
    bool done_ = false;
};

void Journal::set_statement_hook(std::function<void(const char*)> hook) { statement_hook() = std::move(hook); }

Journal::Journal(const std::string& path, Bytes key, std::string account, std::uint64_t max_bytes,
                 std::function<double()> now, std::function<void(double)> pause)
    : key_(std::move(key)), account_(std::move(account)), max_bytes_(max_bytes), now_(std::move(now)) {
    if (key_.size() != 32)
        throw JournalError(JournalError::Kind::invalid_argument, "A Keychain-held 256-bit journal key is required.");
    namespace fs = std::filesystem;
    fs::path file(path);
    fs::path folder = file.parent_path();
    if (!folder.empty()) {
        // The folders it makes on the way are private too, whatever the umask.
        try {
            createPrivateDirectory(folder, PrivateParents::yes);
        } catch (const FileError&) {
            throw JournalError(JournalError::Kind::database, "cannot create the journal folder");
        }
    }
    // Gives a link a clear error of its own. O_NOFOLLOW in the open below applies the same rule at
    // the moment of opening, where a link shows up as ELOOP.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw JournalError(JournalError::Kind::invalid_argument, "Journal cannot be a symbolic link.");
    // The file is made here, not by SQLite, so that it has mode 0600 from the start; fchmod then
    // brings a file that already existed to the same mode. SQLite gives its log and shared-memory
    // files the mode of the database file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            throw JournalError(JournalError::Kind::invalid_argument, "Journal cannot be a symbolic link.");
        throw JournalError(JournalError::Kind::database, "cannot open the journal file");
    }
    ::fchmod(fd, 0600);
    ::close(fd);

    // No SQLITE_OPEN_CREATE, because the file exists by now. A failed open can still hand back a
    // connection: it holds the message, so that is read first, and then it has to be closed.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw JournalError(JournalError::Kind::database, "cannot open the journal: " + message);
    }
    // The destructor does not run for a constructor that throws, so the connection is closed in
    // the catch below.
    try {
        sqlite3_busy_timeout(db_, 5000);
        // A snapshot is one blob of up to 64 MiB, kept as a chain of overflow pages that SQLite reads, frees,
        // writes and checkpoints one page at a time: large pages make that chain short. Takes effect only while
        // the file is new (a journal made before keeps its page size), so it comes before the switch to WAL.
        exec("PRAGMA page_size=65536");
        // The switch to WAL needs the file to itself for a moment and can report busy while
        // another connection is open. It is tried up to 50 times, 0.1 seconds apart, which is 49
        // pauses or about 5 seconds besides SQLite's own waiting; other errors are thrown at once.
        for (int attempt = 1;; ++attempt) {
            int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) break;
            if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt == 50) fail(db_, "journal_mode");
            if (pause) {
                pause(0.1);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        // In WAL mode FULL syncs the log at each commit, so a reserved step is on disk before
        // reserve_step() returns and survives a power loss.
        exec("PRAGMA synchronous=FULL");
        {
            // Checkpoint at about the size of log that SQLite's default does with its default pages (4 MB).
            Statement page(db_, "PRAGMA page_size");
            // The setting counts pages, so it is derived from the size the file really has:
            // 4,096,000 / 65,536 gives 62 pages for a new journal, and 1,000 for an older one with
            // pages of 4,096 bytes.
            const std::int64_t bytes = page.step() ? std::max<std::int64_t>(page.integer(0), 512) : 4096;
            exec(("PRAGMA wal_autocheckpoint=" + std::to_string(std::max<std::int64_t>(4'096'000 / bytes, 1))).c_str());
        }
        exec("PRAGMA foreign_keys=ON");
        {
            Transaction tx(*this);
            exec(kSchema);
            tx.commit();
        }
        Statement version(db_, "SELECT version FROM delivery_schema WHERE name = 'delivery'");
        if (!version.step() || version.integer(0) != 1) throw JournalConflict("Unsupported delivery metadata version");
    } catch (...) {
        close();
        throw;
    }
}

Journal::~Journal() { close(); }

// May be called more than once. sqlite3_close_v2 puts off the real close until the remaining
// statements are finalized, and the null pointer makes a later exec() throw.
void Journal::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Journal::exec(const char* sql) {
    if (!db_) throw JournalError(JournalError::Kind::database, "journal is closed");
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, "exec");
}

// Seconds since 1970, unless the constructor was given a clock. Wall-clock time is needed because
// retry times and capture times are stored and compared after a restart.
double Journal::now() const {
    if (now_) return now_();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The refusals come before encryption, so neither credentials nor an oversized entry reach the
// database. The account and identity go in as associated data: they are not stored with the
// payload, but opening it under another account, work or step number fails.
Bytes Journal::seal(const std::string& identity, const Value& value) const {
    if (holds_credential(value))
        throw JournalError(JournalError::Kind::invalid_argument, "Credentials cannot be persisted in the journal.");
    std::string text = compact_utf8(value);
    if (text.size() > kMaxSealedValue)
        throw JournalError(JournalError::Kind::entry_too_large, "Journal entry exceeds its size budget.");
    return seal_bytes(key_, account_ + ":" + identity, text);
}

// The identity must be the one given to seal(). Failed authentication and text that is not JSON
// are both reported as damage, never as an empty value.
Value Journal::open(const std::string& identity, const Bytes& raw) const {
    auto text = open_bytes(key_, account_ + ":" + identity, raw.data(), raw.size());
    if (!text) throw JournalError(JournalError::Kind::damaged, "A journal payload failed authentication.");
    Value value = parse_value(*text);
    if (value.is_discarded()) throw JournalError(JournalError::Kind::damaged, "A journal payload is not JSON.");
    return value;
}

// Adds up the sealed sizes over all accounts in the file, since the limit is for the journal as a
// whole. Reaching the limit exactly is allowed: with a limit of 100 and 90 stored, 10 more pass
// and 11 do not. Call it inside the transaction that writes, so that the sum still holds at the
// insert.
void Journal::budget(std::int64_t incoming) {
    Statement total(db_,
                    "SELECT (SELECT COALESCE(SUM(LENGTH(payload)), 0) FROM work) + "
                    "(SELECT COALESCE(SUM(LENGTH(payload)), 0) FROM steps) + "
                    "(SELECT COALESCE(SUM(LENGTH(payload)), 0) FROM snapshots)");
    total.step();
    if (total.integer(0) + incoming > static_cast<std::int64_t>(max_bytes_))
        throw JournalConflict("LOCAL_STORAGE_LIMIT");
}

void Journal::accept(const std::string& work_id, const Value& payload) {
    // Sealed before the transaction begins, so that encryption and its refusals do not hold the
    // write lock.
    Bytes sealed = seal(work_id, payload);
    Transaction tx(*this);
    Statement existing(db_, "SELECT payload FROM work WHERE account = ? AND id = ?");
    existing.bind(1, account_).bind(2, work_id);
    // Accepting the same work again is harmless: equal inputs leave the row and its state alone,
    // and returning without a commit rolls back an empty transaction. The values are compared
    // after opening, as JSON, not as sealed bytes.
    if (existing.step()) {
        if (!same_value(open(work_id, existing.blob(0)), payload))
            throw conflict("Work ID was reused with different inputs.");
        return;
    }
    budget(static_cast<std::int64_t>(sealed.size()));
    Statement insert(db_, "INSERT INTO work VALUES (?, ?, 'prepared', ?)");
    insert.bind(1, account_).bind(2, work_id).bind(3, sealed).run("accept");
    tx.commit();
}

Journal::Entry Journal::get(const std::string& work_id) {
    Statement row(db_, "SELECT state, payload FROM work WHERE account = ? AND id = ?");
    row.bind(1, account_).bind(2, work_id);
    if (!row.step()) throw not_found("work");
    return Entry{row.text(0), open(work_id, row.blob(1))};
}

// Returns an object keyed by step number as text, such as "0" and "1". It starts from the steps
// the work inherited in resume_steps and lays the journal's own rows over them.
Value Journal::saved_steps(const std::string& work_id) {
    Value work = get(work_id).payload;
    Value steps =
        work.contains("resume_steps") && work["resume_steps"].is_object() ? work["resume_steps"] : Value::object();
    Statement rows(db_, "SELECT number, payload FROM steps WHERE account = ? AND work_id = ? ORDER BY number");
    rows.bind(1, account_).bind(2, work_id);
    while (rows.step()) {
        int number = static_cast<int>(rows.integer(0));
        Value stored = open(step_identity(work_id, number), rows.blob(1));
        std::string key = std::to_string(number);
        Value merged = steps.contains(key) ? steps[key] : Value::object();
        // An inherited step and a stored one with the same number must be for the same request;
        // otherwise a response could be taken for the answer to a different question.
        if (steps.contains(key) && !same_value(merged.value("request", Value()), stored.value("request", Value())))
            throw conflict("Saved request differs from its inherited operation.");
        // Stored members win over inherited ones of the same name, and inherited members the row
        // lacks are kept.
        for (auto it = stored.begin(); it != stored.end(); ++it) merged[it.key()] = it.value();
        steps[key] = std::move(merged);
    }
    return steps;
}

// Records the intent to dispatch. The step stays dispatch_reserved until response() arrives, and
// that state is how recover() recognizes a dispatch whose outcome is unknown.
void Journal::reserve_step(const std::string& work_id, int number, const Value& request) {
    Value payload = Value::object();
    payload["request"] = request;
    Bytes sealed = seal(step_identity(work_id, number), payload);
    Transaction tx(*this);
    Statement work(db_, "SELECT state FROM work WHERE account = ? AND id = ?");
    work.bind(1, account_).bind(2, work_id);
    if (!work.step() || (work.text(0) != "prepared" && work.text(0) != "running"))
        throw conflict("Work cannot dispatch in this state.");
    Statement steps(db_, "SELECT number, state FROM steps WHERE account = ? AND work_id = ? ORDER BY number");
    steps.bind(1, account_).bind(2, work_id);
    // Stored steps must be numbered 0, 1, 2 and so on without a gap, and each must have its
    // response. With steps 0 and 1 answered, expected ends at 2 and only number 2 is let through;
    // reserving step 1 again or skipping to 3 is a conflict.
    int expected = 0;
    bool ok = number >= 0 && number < kMaxSteps;
    while (steps.step()) {
        if (steps.integer(0) != expected || steps.text(1) != "response_known") ok = false;
        ++expected;
    }
    if (!ok || expected != number) throw conflict("Resolve the previous dispatch before continuing.");
    Statement insert(db_, "INSERT INTO steps VALUES (?, ?, ?, 'dispatch_reserved', ?)");
    insert.bind(1, account_).bind(2, work_id).bind(3, std::int64_t{number}).bind(4, sealed).run("reserve_step");
    // In the same transaction as the insert, so no reader sees a reserved step under work that is
    // still prepared, which recover() would pass over.
    Statement running(db_, "UPDATE work SET state = 'running' WHERE account = ? AND id = ?");
    running.bind(1, account_).bind(2, work_id).run("reserve_step.running");
    tx.commit();
}

// Adds the platform's id for the dispatch to the step's payload and leaves its state alone. The
// payload is one sealed value, so a change means opening it, editing it and sealing it again under
// the same identity.
void Journal::operation(const std::string& work_id, int number, const std::string& operation_id) {
    std::string identity = step_identity(work_id, number);
    Transaction tx(*this);
    Statement row(db_, "SELECT payload FROM steps WHERE account = ? AND work_id = ? AND number = ?");
    row.bind(1, account_).bind(2, work_id).bind(3, std::int64_t{number});
    if (!row.step()) throw conflict("Missing dispatch intent");
    Value payload = open(identity, row.blob(0));
    payload["platform_operation_id"] = operation_id;
    Bytes sealed = seal(identity, payload);
    Statement update(db_, "UPDATE steps SET payload = ? WHERE account = ? AND work_id = ? AND number = ?");
    update.bind(1, sealed).bind(2, account_).bind(3, work_id).bind(4, std::int64_t{number}).run("operation");
    tx.commit();
}

void Journal::response(const std::string& work_id, int number, const Value& response) {
    std::string identity = step_identity(work_id, number);
    Transaction tx(*this);
    Statement row(db_, "SELECT state, payload FROM steps WHERE account = ? AND work_id = ? AND number = ?");
    row.bind(1, account_).bind(2, work_id).bind(3, std::int64_t{number});
    // A response is taken once: after the first, the state is response_known and a second one is a
    // conflict that cannot overwrite it.
    if (!row.step() || row.text(0) != "dispatch_reserved")
        throw conflict("Response does not match an active dispatch.");
    Value payload = open(identity, row.blob(1));
    payload["response"] = response;
    Bytes sealed = seal(identity, payload);
    // The payload and the state change in one statement, so a step marked response_known has its
    // response.
    Statement update(db_,
                     "UPDATE steps SET payload = ?, state = 'response_known' "
                     "WHERE account = ? AND work_id = ? AND number = ?");
    update.bind(1, sealed).bind(2, account_).bind(3, work_id).bind(4, std::int64_t{number}).run("response");
    tx.commit();
}

// Work may go straight from prepared to sync_pending when it has no steps. The result is added to
// the accepted payload, so outbox() later delivers both together.
void Journal::complete(const std::string& work_id, const Value& result) {
    Transaction tx(*this);
    Statement row(db_, "SELECT state, payload FROM work WHERE account = ? AND id = ?");
    row.bind(1, account_).bind(2, work_id);
    if (!row.step()) throw not_found("work");
    if (row.text(0) != "prepared" && row.text(0) != "running")
        throw conflict("Work already completed or needs attention.");
    Statement open_(db_, "SELECT COUNT(*) FROM steps WHERE account = ? AND work_id = ? AND state != 'response_known'");
    open_.bind(1, account_).bind(2, work_id);
    open_.step();
    // While a dispatch is unanswered, completing the work would hide that its outcome is unknown.
    if (open_.integer(0) != 0) throw conflict("A dispatch has an unknown outcome.");
    Value payload = open(work_id, row.blob(1));
    payload["result"] = result;
    Bytes sealed = seal(work_id, payload);
    Statement update(db_, "UPDATE work SET payload = ?, state = 'sync_pending' WHERE account = ? AND id = ?");
    update.bind(1, sealed).bind(2, account_).bind(3, work_id).run("complete");
    tx.commit();
}

std::vector<Journal::Delivery> Journal::outbox(int limit, const std::vector<std::string>& exclude) {
    // The bounds keep a batch small and the query short: 1 to 8 entries, with at most 4 ids left
    // out.
    if (limit < 1 || limit > 8 || exclude.size() > 4)
        throw JournalError(JournalError::Kind::invalid_argument, "Invalid delivery batch");
    // The LEFT JOIN keeps work without a delivery row, which is work whose delivery has not been
    // put off yet. Otherwise the retry time must have come, and a conflicted delivery is not
    // offered again.
    std::string sql =
        "SELECT w.id, w.payload FROM work w LEFT JOIN delivery d ON d.account = w.account AND d.work_id = w.id "
        "WHERE w.account = ? AND w.state = 'sync_pending' "
        "AND (d.work_id IS NULL OR (d.conflict = 0 AND d.retry_at <= ?))";
    for (std::size_t i = 0; i < exclude.size(); ++i) sql += " AND w.id != ?";
    sql += " ORDER BY w.id LIMIT ?";
    Statement rows(db_, sql.c_str());
    rows.bind(1, account_).bind_double(2, now());
    // Parameters 1 and 2 are the account and the time, so the excluded ids start at 3 and the
    // limit comes after them: with two exclusions they take 3 and 4, and the limit is 5.
    int index = 3;
    for (const auto& id : exclude) rows.bind(index++, id);
    rows.bind(index, std::int64_t{limit});
    std::vector<Delivery> out;
    while (rows.step()) {
        std::string id = rows.text(0);
        out.push_back(Delivery{id, open(id, rows.blob(1))});
    }
    return out;
}

// The first number counts the work waiting for delivery, conflicted work included; the second
// counts the conflicted part alone. COALESCE turns the NULL sum over no rows into 0.
Journal::Status Journal::delivery_status() {
    Statement row(db_,
                  "SELECT COUNT(*), COALESCE(SUM(CASE WHEN d.conflict = 1 THEN 1 ELSE 0 END), 0) FROM work w "
                  "LEFT JOIN delivery d ON d.account = w.account AND d.work_id = w.id "
                  "WHERE w.account = ? AND w.state = 'sync_pending'");
    row.bind(1, account_);
    row.step();
    return Status{row.integer(0), row.integer(1)};
}

// Replaces the work's delivery row, or creates it, with one more failure and a later retry time.
// With conflicted set, outbox() passes the work over whatever the retry time is.
void Journal::defer_delivery(const std::string& work_id, bool conflicted) {
    Transaction tx(*this);
    Statement row(db_, "SELECT failures FROM delivery WHERE account = ? AND work_id = ?");
    row.bind(1, account_).bind(2, work_id);
    std::int64_t failures = row.step() ? row.integer(0) + 1 : 1;
    // The wait doubles with each failure, up to five minutes: 2 seconds after the first, 4 after
    // the second, 256 after the eighth, and from the ninth on 512 cut to 300. Capping the exponent
    // at 9 keeps the power small however high the count goes.
    double wait = std::min(300.0, std::pow(2.0, static_cast<double>(std::min<std::int64_t>(failures, 9))));
    Statement write(db_, "INSERT OR REPLACE INTO delivery VALUES (?, ?, ?, ?, ?)");
    write.bind(1, account_).bind(2, work_id).bind_double(3, now() + wait).bind(4, failures);
    write.bind(5, std::int64_t{conflicted ? 1 : 0}).run("defer_delivery");
    tx.commit();
}

void Journal::acknowledge(const std::string& work_id) {
    Transaction tx(*this);
    Statement update(db_,
                     "UPDATE work SET state = 'completed' WHERE account = ? AND id = ? AND state = 'sync_pending'");
    update.bind(1, account_).bind(2, work_id).run("acknowledge");
    // sqlite3_changes refers to the latest write on the connection, so it is read right after the
    // UPDATE. No change means the work is missing, in another state, or already completed; the
    // last is accepted, so an acknowledgement may be repeated.
    if (sqlite3_changes(db_) == 0) {
        Statement row(db_, "SELECT state FROM work WHERE account = ? AND id = ?");
        row.bind(1, account_).bind(2, work_id);
        if (!row.step()) throw not_found("work");
        if (row.text(0) != "completed") throw conflict("No completed result is awaiting acknowledgement.");
    }
    tx.commit();
}

// Meant for a time when no dispatch of the affected work is under way, since one still waiting for
// its response looks the same as one that was interrupted. Running work whose steps all have
// responses keeps its state and can go on.
std::vector<std::pair<std::string, std::string>> Journal::recover(const std::optional<std::string>& work_id) {
    Transaction tx(*this);
    std::string sql =
        "UPDATE work SET state = 'needs_attention' WHERE account = ? AND state = 'running' AND EXISTS "
        "(SELECT 1 FROM steps s WHERE s.account = work.account AND s.work_id = work.id "
        "AND s.state = 'dispatch_reserved')";
    // The id narrows the update alone; the list returned below covers all of the account's work
    // that is not completed.
    if (work_id) sql += " AND id = ?";
    Statement update(db_, sql.c_str());
    update.bind(1, account_);
    if (work_id) update.bind(2, *work_id);
    update.run("recover");
    Statement rows(db_, "SELECT id, state FROM work WHERE account = ? AND state != 'completed' ORDER BY id");
    rows.bind(1, account_);
    std::vector<std::pair<std::string, std::string>> out;
    while (rows.step()) out.emplace_back(rows.text(0), rows.text(1));
    tx.commit();
    return out;
}

Value Journal::store_snapshot(const Snapshot& snapshot, std::optional<double> captured_at) {
    // Sealed straight into the row (a blob of the sealed size, written in place): a large snapshot is never held
    // whole a second time, neither here nor in SQLite's record of the row. A snapshot carries no credential members.
    const std::size_t payload = snapshot_payload_size(snapshot);
    if (payload > kMaxSealedValue)
        throw JournalError(JournalError::Kind::entry_too_large, "Journal entry exceeds its size budget.");
    // The sealed form adds a nonce in front and a tag behind and leaves the payload's length
    // unchanged.
    const auto sealed = static_cast<std::int64_t>(kNonceBytes + payload + kTagBytes);
    double when = captured_at ? *captured_at : now();
    auto bytes = static_cast<std::int64_t>(snapshot.bytes());
    Transaction tx(*this);
    Statement current(db_, "SELECT LENGTH(payload) FROM snapshots WHERE account = ? AND source_id = ?");
    current.bind(1, account_).bind(2, snapshot.source_id);
    std::int64_t old = current.step() ? current.integer(0) : 0;
    // The new snapshot replaces the old one for the same source, so only the difference counts.
    // Going from 40 to 50 sealed bytes asks for 10, and a smaller snapshot gives a negative
    // number.
    budget(sealed - old);
    // zeroblob reserves the space without building the value in memory. A replaced row gets a new
    // rowid, so the blob is opened below through sqlite3_last_insert_rowid and not through an id
    // read earlier.
    Statement write(db_, "INSERT OR REPLACE INTO snapshots VALUES (?, ?, ?, ?, ?, ?, zeroblob(?))");
    write.bind(1, account_).bind(2, snapshot.source_id).bind(3, snapshot.digest);
    write.bind(4, static_cast<std::int64_t>(snapshot.files.size())).bind(5, bytes).bind_double(6, when).bind(7, sealed);
    write.run("store_snapshot");
    {
        // Within the same transaction as the insert: if sealing fails, the rollback brings back
        // the previous snapshot and the row of zeros is never visible. The block closes the handle
        // before the commit.
        Blob blob(db_, "snapshots", "payload", sqlite3_last_insert_rowid(db_), true);
        seal_snapshot_into(blob, key_, account_ + ":snapshot:" + snapshot.source_id, snapshot);
    }
    if (statement_hook()) statement_hook()("store_snapshot.payload");
    tx.commit();
    // Describes the snapshot without its contents: `bytes` is the snapshot's own count, not the
    // sealed size.
    Value out = Value::object();
    out["source_id"] = snapshot.source_id;
    out["digest"] = snapshot.digest;
    out["file_count"] = snapshot.files.size();
    out["bytes"] = bytes;
    out["captured_at"] = when;
    return out;
}

Snapshot Journal::snapshot(const std::string& source_id) {
    // The statement stays on its row until the method ends, which keeps the read transaction open,
    // so the rowid still names the same row when the blob is opened.
    Statement row(db_, "SELECT rowid FROM snapshots WHERE account = ? AND source_id = ?");
    row.bind(1, account_).bind(2, source_id);
    if (!row.step()) throw not_found("snapshot");
    // Read from the row straight into the buffer it is opened in, without SQLite's copy of the value.
    Bytes raw;
    {
        Blob blob(db_, "snapshots", "payload", row.integer(0), false);
        raw.resize(blob.size());
        blob.read(raw.data(), raw.size(), 0);
    }
    return open_snapshot(source_id, std::move(raw));
}

// Gives the same layout, under the same associated data, as store_snapshot() writes, so
// open_snapshot() reads either form.
Bytes Journal::seal_snapshot(const Snapshot& snapshot) const {
    // Written after room for the nonce and sealed in place: the plaintext never exists as a second copy.
    Bytes sealed(kNonceBytes);
    // Reserves room for the tag as well, so that adding it after encryption need not move the
    // buffer.
    append_snapshot_payload(sealed, snapshot, kTagBytes);
    if (sealed.size() - kNonceBytes > kMaxSealedValue)
        throw JournalError(JournalError::Kind::entry_too_large, "Journal entry exceeds its size budget.");
    seal_in_place(key_, account_ + ":snapshot:" + snapshot.source_id, sealed);
    return sealed;
}

Snapshot Journal::open_snapshot(const std::string& source_id, Bytes raw) const {
    // Decrypts within raw, which is why the buffer is taken by value. The plaintext is looked at
    // only after authentication has succeeded, and it lies between the nonce and the tag.
    if (!open_in_place(key_, account_ + ":snapshot:" + source_id, raw))
        throw JournalError(JournalError::Kind::damaged, "A journal payload failed authentication.");
    std::string_view text(reinterpret_cast<const char*>(raw.data()) + kNonceBytes,
                          raw.size() - kNonceBytes - kTagBytes);
    // The usual way for payloads in this code's own compact form. The general parser below takes
    // over for the same JSON laid out differently, with spaces for instance, and tells text that
    // is not JSON from JSON of the wrong shape.
    if (auto fast = read_snapshot_payload(text, source_id)) return std::move(*fast);
    Value payload = parse_value(text);
    if (payload.is_discarded()) throw JournalError(JournalError::Kind::damaged, "A journal payload is not JSON.");
    Snapshot out;
    out.source_id = source_id;
    // at() and get() throw when a member is missing or has another type, and the catch reports
    // both as damage.
    try {
        out.digest = payload.at("digest").get<std::string>();
        for (auto& triple : payload.at("files"))
            out.files.emplace_back(triple.at(0).get<std::string>(),
                                   SourceFile{triple.at(1).get<std::string>(), triple.at(2).get<std::string>()});
    } catch (const nlohmann::json::exception&) {
        throw JournalError(JournalError::Kind::damaged, "A snapshot payload has the wrong shape.");
    }
    return out;
}

// Forgetting a snapshot that is not there is no error: the DELETE matches nothing and commits.
void Journal::forget_snapshot(const std::string& source_id) {
    Transaction tx(*this);
    Statement remove(db_, "DELETE FROM snapshots WHERE account = ? AND source_id = ?");
    remove.bind(1, account_).bind(2, source_id).run("forget_snapshot");
    tx.commit();
}

void Journal::erase_account() {
    {
        Transaction tx(*this);
        // Steps and delivery rows go with the work through the cascading foreign keys. Both
        // deletions share one transaction, so the account is erased as a whole or not at all, and
        // other accounts in the file are untouched.
        Statement work(db_, "DELETE FROM work WHERE account = ?");
        work.bind(1, account_).run("erase_account.work");
        Statement snapshots(db_, "DELETE FROM snapshots WHERE account = ?");
        snapshots.bind(1, account_).run("erase_account.snapshots");
        tx.commit();
    }
    // Moves the deletions from the log into the database file and cuts the log to zero length. It
    // stands outside the block because SQLite cannot checkpoint while this connection has a write
    // transaction open.
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace orvan::worker
