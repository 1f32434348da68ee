/*
 * Runs one indexing request from start to finish, reporting through the send callback. index_run
 * checks the packet, probes the folder with unavailable, counts its files, captures a snapshot and
 * stores it in the journal. Packets follow that order: counting, reading with progress, then
 * either indexed or a single error that ends the run. Failures it has no error packet for leave as
 * exceptions.
 */
#include "worker/index_run.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Encoding.h"
#include "worker/errors.h"
#include "worker/journal.h"
#include "worker/snapshot.h"

namespace orvan::worker {
namespace {

bool denied(int err) { return err == EACCES || err == EPERM; }

Value error_packet(const std::string& code) {
    Value packet = Value::object();
    packet["type"] = "error";
    packet["code"] = code;
    return packet;
}

Value limit_packet(std::size_t count) {
    Value packet = error_packet("SOURCE_LIMIT");
    packet["detail"] = Value::object();
    packet["detail"]["files"] = std::to_string(count);
    return packet;
}

Value reading_packet(std::size_t total, std::size_t files) {
    Value packet = Value::object();
    packet["type"] = "index";
    packet["stage"] = "reading";
    packet["total"] = total;
    packet["files"] = files;
    return packet;
}

const std::string& require_text(const Value& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        throw WorkerError("INVALID_HOST_PACKET");
    return object[key].get_ref<const std::string&>();
}

}  // namespace

// Tries in turn what reading the folder will need, since a folder that stat can see may still
// refuse to be opened or listed.
std::optional<std::string> unavailable(const std::string& root) {
    struct stat st;
    if (::stat(root.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "FOLDER_NOT_FOUND";
        return denied(errno) ? "FOLDER_ACCESS_DENIED" : "SOURCE_UNAVAILABLE";
    }
    if (!S_ISDIR(st.st_mode)) return "FOLDER_NOT_FOUND";
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return denied(errno) ? "FOLDER_ACCESS_DENIED" : "SOURCE_UNAVAILABLE";
    ::close(fd);
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return denied(errno) ? "FOLDER_ACCESS_DENIED" : "SOURCE_UNAVAILABLE";
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before the loop and saved before closedir can change it.
    errno = 0;
    while (::readdir(dir)) {}
    int err = errno;
    ::closedir(dir);
    if (err != 0) return denied(err) ? "FOLDER_ACCESS_DENIED" : "SOURCE_UNAVAILABLE";
    return std::nullopt;
}

void index_run(const Value& packet, const Send& send, const std::function<double()>& clock) {
    // Both outcomes yield a temporary that this reference keeps alive to the end of the function;
    // source_id and root point into it. Without a source it is null, and require_text throws.
    const Value& source = packet.contains("source") ? packet["source"] : Value();
    const std::string& source_id = require_text(source, "id");
    const std::string& root = require_text(source, "path");
    const std::string& journal_path = require_text(packet, "journal_path");
    auto key = base64Decode(require_text(packet, "journal_key"));
    if (!key || key->size() != 32) throw WorkerError("INVALID_HOST_PACKET");
    const std::string& account = require_text(packet, "account_id");

    // The checks that throw for a malformed packet all come before this line, so nothing has been
    // sent by then.
    if (auto code = unavailable(root)) return send(error_packet(*code));
    Value counting = Value::object();
    counting["type"] = "index";
    counting["stage"] = "counting";
    send(counting);

    std::size_t total = 0;
    try {
        total = estimate(root, kEstimateLimit);
    } catch (const SystemError& error) {
        return send(error_packet(denied(error.error()) ? "FOLDER_ACCESS_DENIED" : "SOURCE_UNAVAILABLE"));
    } catch (const SourceError& error) {
        // Rules that cannot be read refuse the folder; a rules file that changed while it was read is no
        // refusal of the folder and ends the run through the top level.
        if (error.code() != "SOURCE_UNAVAILABLE") throw;
        return send(error_packet("SOURCE_UNAVAILABLE"));
    }
    // At most 20,000 files pass; 20,001 are refused before a capture starts.
    if (total > kIndexMaxFiles) return send(limit_packet(total));

    send(reading_packet(total, 0));
    double last_report = clock();
    std::optional<Snapshot> snapshot;
    // A folder that changes while it is read is captured afresh: attempts 1 and 2 go round again
    // on SOURCE_CHANGED, the third sends that code as the error.
    for (int attempt = 1; !snapshot; ++attempt) {
        try {
            snapshot = capture(root, source_id, CaptureLimits{kIndexMaxFiles, kIndexMaxBytes, 2'097'152},
                               [&](std::size_t files) {
                                   double now = clock();
                                   // Progress goes out at most four times a second: after a report
                                   // at 10.0, a call at 10.1 is dropped and one at 10.25 is sent.
                                   if (now - last_report >= 0.25) {
                                       send(reading_packet(total, files));
                                       last_report = now;
                                   }
                               });
        } catch (const SourceError& error) {
            if (error.code() == "SOURCE_CHANGED" && attempt < kCaptureAttempts) continue;
            // The count sent is the earlier estimate, not what this capture reached.
            if (error.code() == "SOURCE_LIMIT") return send(limit_packet(total));
            Value failure = error_packet(error.code());
            failure["detail"] = Value::object();
            return send(failure);
        }
    }

    Value stored;
    try {
        Journal journal(journal_path, *key, account, kJournalQuota);
        stored = journal.store_snapshot(*snapshot);
    } catch (const JournalConflict& refusal) {
        return send(error_packet(std::string(refusal.what()) == "LOCAL_STORAGE_LIMIT" ? "LOCAL_STORAGE_LIMIT"
                                                                                      : "LOCAL_WORK_NEEDS_ATTENTION"));
    } catch (const JournalError& error) {
        // A snapshot too large for one journal entry is reported as a folder over the limit; the
        // other kinds are not refusals and end the run by exception.
        if (error.kind() == JournalError::Kind::entry_too_large) return send(limit_packet(total));
        throw;
    }
    Value indexed = Value::object();
    indexed["type"] = "indexed";
    indexed["snapshot"] = std::move(stored);
    send(indexed);
}

}  // namespace orvan::worker
