#include "launcher/foundation/ClipboardArchive.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_set>

#include "base/Json.h"

namespace orvan {

namespace {

// Upper bound on the index read from disk: the kept texts total at most maximumBytes, and JSON escaping can
// make a byte of text six bytes long; the rest covers the other keys of 200 records.
constexpr std::size_t kMaximumIndexFileBytes =
    static_cast<std::size_t>(ClipboardArchive::maximumBytes) * 6 + 16 * 1024 * 1024;

bool fileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

FileReadInvalidFileNameError::FileReadInvalidFileNameError(std::filesystem::path directory)
    : FileError("read clipboard image", std::move(directory), "invalid file name") {}

ClipboardArchive::ClipboardArchive(std::filesystem::path directory, Clock& clock, Executor& executor)
    : directory_(std::move(directory)), clock_(clock), strand_(executor) {}

TimePoint ClipboardArchive::currentTime() const {
    return std::chrono::time_point_cast<TimePoint::duration>(clock_.wallNow());
}

std::filesystem::path ClipboardArchive::imagePath(const std::string& id) const {
    return directory_ / (id + ".png");
}

std::vector<ClipboardRecord> ClipboardArchive::retained(std::vector<ClipboardRecord> records, TimePoint now) {
    const TimePoint cutoff = now - std::chrono::seconds(maximumAgeSeconds);
    std::stable_sort(records.begin(), records.end(),
                     [](const ClipboardRecord& a, const ClipboardRecord& b) { return a.copiedAt > b.copiedAt; });
    std::vector<ClipboardRecord> kept;
    kept.reserve(std::min(records.size(), maximumItems));
    std::unordered_set<std::string> keptIDs;
    std::int64_t total = 0;
    for (auto& record : records) {
        if (record.copiedAt < cutoff) continue;
        if (record.byteCount < 0 || record.byteCount > maximumItemBytes) continue;
        if (kept.size() >= maximumItems) continue;
        if (keptIDs.count(record.id) != 0) continue;
        // Both terms are at most maximumBytes here, so the sum cannot overflow.
        if (total + record.byteCount > maximumBytes) continue;
        keptIDs.insert(record.id);
        total += record.byteCount;
        kept.push_back(std::move(record));
    }
    return kept;
}

std::string ClipboardArchive::encodeIndex(const std::vector<ClipboardRecord>& records) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& record : records) array.push_back(record);
    return writeJson(array);
}

std::vector<ClipboardRecord> ClipboardArchive::decodeIndex(const Bytes& data) {
    const nlohmann::json document = parseJson(data);
    return jsonDecode<std::vector<ClipboardRecord>>(document);
}

std::vector<ClipboardRecord> ClipboardArchive::loadLocked(TimePoint now) {
    if (!records_) {
        std::error_code ec;
        if (!std::filesystem::is_directory(directory_, ec)) createPrivateDirectory(directory_);
        const auto data = readFileIfExists(directory_ / indexFileName, kMaximumIndexFileBytes);
        std::vector<ClipboardRecord> loaded;
        if (data) {
            for (auto& record : decodeIndex(*data)) {
                if (!record.hasSafeID()) continue;
                if (record.isImage() && !fileExists(imagePath(record.id))) continue;
                loaded.push_back(std::move(record));
            }
        }
        records_ = std::move(loaded);
    }
    std::vector<ClipboardRecord> current = *records_;
    records_ = retained(current, now);
    if (*records_ != current) {
        writeIndex();
        removeImages(current, *records_);
    }
    return *records_;
}

void ClipboardArchive::writeIndex() {
    const std::filesystem::path path = directory_ / indexFileName;
    writeFileAtomic(path, encodeIndex(records_ ? *records_ : std::vector<ClipboardRecord>{}),
                    FileMode::privateFile);
    setPermissions(path, 0600);
}

void ClipboardArchive::removeImages(const std::vector<ClipboardRecord>& old,
                                    const std::vector<ClipboardRecord>& kept) {
    std::unordered_set<std::string> keptIDs;
    for (const auto& record : kept) keptIDs.insert(record.id);
    for (const auto& record : old) {
        if (!record.isImage() || !record.hasSafeID() || keptIDs.count(record.id) != 0) continue;
        std::error_code ec;
        std::filesystem::remove(imagePath(record.id), ec);  // a failed deletion leaves the file; nothing else
    }
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::load(TimePoint now) {
    co_await strand_.enter();
    co_return loadLocked(now);
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::add(ClipboardRecord record, std::optional<Bytes> png) {
    co_await strand_.enter();
    const TimePoint now = currentTime();
    const bool pngTooLarge = png && png->size() > static_cast<std::size_t>(maximumItemBytes);
    if (!record.hasSafeID() || record.byteCount > maximumItemBytes || pngTooLarge) co_return loadLocked(now);

    std::vector<ClipboardRecord> current = loadLocked(now);
    if (record.isImage()) {
        if (!png) co_return current;
        const std::filesystem::path path = imagePath(record.id);
        if (!fileExists(path)) {
            writeFileAtomic(path, *png, FileMode::privateFile);
            setPermissions(path, 0600);
        }
    }

    std::vector<ClipboardRecord> next;
    next.reserve(current.size() + 1);
    next.push_back(record);
    for (const auto& stored : current) {
        if (stored.id != record.id) next.push_back(stored);
    }
    records_ = retained(std::move(next), now);
    writeIndex();

    std::vector<ClipboardRecord> old;
    old.reserve(current.size() + 1);
    old.push_back(std::move(record));
    old.insert(old.end(), current.begin(), current.end());
    removeImages(old, *records_);
    co_return *records_;
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::markUsed(std::string id, TimePoint now) {
    co_await strand_.enter();
    std::vector<ClipboardRecord> current = loadLocked(now);
    const auto found =
        std::find_if(current.begin(), current.end(), [&](const ClipboardRecord& r) { return r.id == id; });
    if (found == current.end()) co_return current;

    ClipboardRecord used = *found;
    used.copiedAt = now;
    std::vector<ClipboardRecord> next;
    next.reserve(current.size());
    next.push_back(std::move(used));
    for (const auto& stored : current) {
        if (stored.id != id) next.push_back(stored);
    }
    records_ = retained(std::move(next), now);
    writeIndex();
    co_return *records_;
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::remove(std::string id) {
    co_await strand_.enter();
    std::vector<ClipboardRecord> current = loadLocked(currentTime());
    std::vector<ClipboardRecord> next;
    next.reserve(current.size());
    for (const auto& stored : current) {
        if (stored.id != id) next.push_back(stored);
    }
    records_ = std::move(next);
    writeIndex();
    removeImages(current, *records_);
    co_return *records_;
}

Task<void> ClipboardArchive::clear() {
    co_await strand_.enter();
    std::vector<ClipboardRecord> current = loadLocked(currentTime());
    records_ = std::vector<ClipboardRecord>{};
    writeIndex();
    removeImages(current, *records_);
}

Task<Bytes> ClipboardArchive::imageData(ClipboardRecord record) {
    co_await strand_.enter();
    if (!record.hasSafeID() || !record.isImage()) throw FileReadInvalidFileNameError(directory_);
    co_return readFile(imagePath(record.id), static_cast<std::size_t>(maximumItemBytes));
}

}  // namespace orvan
