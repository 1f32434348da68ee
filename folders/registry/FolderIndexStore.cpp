/*
 * Keeps the map of folder facts in one JSON file and converts each entry to and from its JSON
 * form. load() decodes the whole file or nothing, and its first success opens the way for save(),
 * which does nothing before that. update() joins the two under a second mutex, so that changes
 * made through it cannot overwrite each other.
 */
#include "folders/registry/FolderIndexStore.h"

#include <cmath>

#include "base/Files.h"

namespace orvan {

namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

std::int64_t wholeNumber(const JSON& value) {
    // The kind is tested, not just integer(): a floating 9007199254740992.0 has a whole value but
    // is still refused, and so is a number in quotes.
    if (value.kind() != JSON::Kind::integer) throw JSON::Invalid();
    return *value.integer();
}

}  // namespace

JSON FolderIndexInfo::json() const {
    JSON paths = JSON::array();
    for (const auto& digest : read) paths.append(digest);
    // A whole second is written as an integer and any other as a double: 1700000000 stays as it
    // is, 1700000000.25 keeps its fraction.
    const double seconds = std::chrono::duration<double>(capturedAt.time_since_epoch()).count();
    return JSON::object({{"digest", digest},
                         {"file_count", fileCount},
                         {"bytes", bytes},
                         {"captured_at", std::trunc(seconds) == seconds ? JSON(static_cast<std::int64_t>(seconds))
                                                                        : JSON::floating(seconds)},
                         {"read", paths}});
}

FolderIndexInfo FolderIndexInfo::from(const JSON& value) {
    FolderIndexInfo info;
    const std::string* digest = value["digest"].stringRef();
    const std::optional<double> captured = value["captured_at"].number();
    const JSON::Array* paths = value["read"].arrayRef();
    if (digest == nullptr || !captured || !std::isfinite(*captured) || paths == nullptr) throw JSON::Invalid();
    info.digest = *digest;
    info.fileCount = wholeNumber(value["file_count"]);
    info.bytes = wholeNumber(value["bytes"]);
    info.capturedAt =
        TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(*captured)));
    for (const JSON& path : *paths) {
        const std::string* text = path.stringRef();
        if (text == nullptr) throw JSON::Invalid();
        // The set drops repeats and sorts, so ["b","a","a"] is held as a, b and written back that
        // way.
        info.read.insert(*text);
    }
    return info;
}

std::optional<FolderIndexStore::Map> FolderIndexStore::load() {
    std::lock_guard lock(mutex_);
    std::optional<Bytes> bytes;
    try {
        bytes = readFileIfExists(url_, kMaxFileBytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Map map;
    // With no file the map stays empty and the load still counts as a success; otherwise the first
    // save could never create the file.
    if (bytes) {
        try {
            const JSON value = JSON::parse(*bytes);
            const auto* members = value.objectRef();
            if (members == nullptr) return std::nullopt;
            // One bad entry fails the whole load. Skipping it instead would lose that entry at the
            // next save.
            for (const auto& [id, info] : *members) map.emplace(id, FolderIndexInfo::from(info));
        } catch (const JSON::Invalid&) {
            return std::nullopt;
        }
    }
    readable_ = true;
    return map;
}

bool FolderIndexStore::update(const std::function<void(Map&)>& change) {
    // Held across load, change and save. mutex_ cannot serve here, because load() and save() lock
    // it themselves and a std::mutex is not recursive. For the same reason `change` must not call
    // update() on this store.
    std::lock_guard lock(updating_);
    std::optional<Map> map = load();
    if (!map) return false;
    change(*map);
    save(*map);
    return true;
}

void FolderIndexStore::save(const Map& map) {
    std::lock_guard lock(mutex_);
    if (!readable_) return;
    try {
        JSON value = JSON::object();
        for (const auto& [id, info] : map) value.set(id, info.json());
        // A failure to make the directory is ignored on its own, so the write is still tried.
        try {
            createPrivateDirectory(url_.parent_path(), PrivateParents::yes);
        } catch (const std::exception&) {}
        // The text is complete before the write starts, so a value that cannot be written as JSON
        // leaves the old file alone.
        writeFileAtomic(url_, value.text(true));
    } catch (const std::exception&) {}
}

}  // namespace orvan
