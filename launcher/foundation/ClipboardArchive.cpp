#include "launcher/foundation/ClipboardArchive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Text.h"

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

// Notes the id of a record on its way out when it names a PNG.
void noteDropped(const ClipboardRecord& record, std::vector<std::string>& droppedImages) {
    if (record.isImage() && record.hasSafeID()) droppedImages.push_back(record.id);
}

// The index is written straight into one string rather than through a JSON tree, in exactly the bytes that
// writeJson gives for the same records: keys sorted, compact, numbers and strings as nlohmann writes them.

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void appendReal(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // nlohmann's own shortest round-trip formatting, as its serializer uses it.
    std::array<char, 64> buffer{};
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

// Whether any of the 16 bytes at `p` is one that a JSON string cannot hold as it is (a control character, '"',
// '\') or one of a multi-byte sequence.
bool hasSpecialByte(const char* p) {
    using Block = unsigned char __attribute__((vector_size(16)));
    Block block;
    std::memcpy(&block, p, sizeof block);
    const auto special = (block < 0x20) | (block == '"') | (block == '\\') | (block >= 0x80);
    std::uint64_t halves[2];
    static_assert(sizeof special == sizeof halves);
    std::memcpy(halves, &special, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

void appendEscape(std::string& out, unsigned char c) {
    out += '\\';
    switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\t': out += 't'; break;
        case '\n': out += 'n'; break;
        case '\f': out += 'f'; break;
        case '\r': out += 'r'; break;
        default: out += "u00"; appendHexByte(out, c);
    }
}

// '"', '\' and the control characters are escaped (\b \t \n \f \r by name, the others as \u00xx); every other
// byte is copied. Text that is not valid UTF-8 is handed to writeJson, which replaces the bad bytes.
void appendString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out += '"';
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t copied = 0;  // bytes before this are in `out`
    std::size_t i = 0;
    while (i < size) {
        // Sixteen ordinary bytes at a time.
        while (i + 16 <= size && !hasSpecialByte(data + i)) i += 16;
        if (i >= size) break;
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80) {
            // A multi-byte sequence holds no ASCII byte, so the text is valid UTF-8 when each of its runs of
            // non-ASCII bytes is.
            std::size_t end = i + 1;
            while (end < size && static_cast<unsigned char>(data[end]) >= 0x80) ++end;
            if (!text::isValidUTF8(text.substr(i, end - i))) {
                out.resize(start);
                out += writeJson(nlohmann::json(std::string(text)));
                return;
            }
            i = end;
            continue;
        }
        if (c < 0x20 || c == '"' || c == '\\') {
            out.append(data + copied, i - copied);
            appendEscape(out, c);
            copied = i + 1;
        }
        ++i;
    }
    out.append(data + copied, size - copied);
    out += '"';
}

void appendIndexObject(std::string& out, const ClipboardRecord& record) {
    out += "{\"byteCount\":";
    appendInteger(out, record.byteCount);
    out += ",\"copiedAt\":";
    appendReal(out, toReferenceSeconds(record.copiedAt));
    if (record.height) {
        out += ",\"height\":";
        appendInteger(out, *record.height);
    }
    out += ",\"id\":";
    appendString(out, record.id);
    out += ",\"kind\":";
    appendString(out, toString(record.kind));
    out += ",\"source\":";
    appendString(out, record.source);
    if (record.text) {
        out += ",\"text\":";
        appendString(out, *record.text);
    }
    if (record.width) {
        out += ",\"width\":";
        appendInteger(out, *record.width);
    }
    out += '}';
}

// Room for a record's index object: its texts, their quotes and escapes in the usual case, and the rest.
std::size_t objectSizeEstimate(const ClipboardRecord& record) {
    return 160 + record.id.size() + record.source.size() + (record.text ? record.text->size() : 0);
}

enum class IDs { mayRepeat, unique };

// How retain() finds the record in a list of records and in the archive's list of entries.
constexpr auto theRecord = [](auto& record) -> auto& { return record; };
constexpr auto entryRecord = [](auto& entry) -> auto& { return entry.record; };

// The retention rule (see ClipboardArchive::retained) applied in place to a list of items, each holding the
// record that recordOf gives. Returns whether the list changed (an item dropped or the order changed), and
// notes the PNG of every image record it drops. With IDs::unique the caller promises that no id occurs twice,
// and the check for repeated ids is left out.
template <class Item, class RecordOf>
bool retain(std::vector<Item>& items, TimePoint now, std::vector<std::string>& droppedImages, IDs ids,
            RecordOf recordOf) {
    const auto newerFirst = [&](const Item& a, const Item& b) { return recordOf(a).copiedAt > recordOf(b).copiedAt; };
    bool changed = false;
    // The list is nearly always in order already; a stable sort of an ordered list leaves it as it is.
    if (!std::is_sorted(items.begin(), items.end(), newerFirst)) {
        std::stable_sort(items.begin(), items.end(), newerFirst);
        changed = true;
    }
    const TimePoint cutoff = now - std::chrono::seconds(ClipboardArchive::maximumAgeSeconds);
    // Views of the ids of items[0, kept): those slots are not written again below.
    std::unordered_set<std::string_view> keptIDs;
    const bool checkIDs = ids == IDs::mayRepeat;
    if (checkIDs) keptIDs.reserve(std::min(items.size(), ClipboardArchive::maximumItems));
    std::size_t kept = 0;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ClipboardRecord& record = recordOf(items[i]);
        // Both terms of the sum are at most maximumBytes when it is reached, so it cannot overflow.
        const bool keep = record.copiedAt >= cutoff && record.byteCount >= 0 &&
                          record.byteCount <= ClipboardArchive::maximumItemBytes &&
                          kept < ClipboardArchive::maximumItems && (!checkIDs || keptIDs.count(record.id) == 0) &&
                          total + record.byteCount <= ClipboardArchive::maximumBytes;
        if (!keep) {
            noteDropped(record, droppedImages);
            changed = true;
            continue;
        }
        total += record.byteCount;
        if (kept != i) items[kept] = std::move(items[i]);
        if (checkIDs) keptIDs.insert(recordOf(items[kept]).id);
        ++kept;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    return changed;
}

}  // namespace

FileReadInvalidFileNameError::FileReadInvalidFileNameError(std::filesystem::path directory)
    : FileError("read clipboard image", std::move(directory), "invalid file name") {}

ClipboardArchive::ClipboardArchive(std::filesystem::path directory, Clock& clock, Executor& executor)
    : directory_(std::move(directory)), clock_(clock), strand_(executor) {}

TimePoint ClipboardArchive::currentTime() const {
    return std::chrono::time_point_cast<TimePoint::duration>(clock_.wallNow());
}

std::filesystem::path ClipboardArchive::imagePath(const std::string& id) const { return directory_ / (id + ".png"); }

std::vector<ClipboardRecord> ClipboardArchive::retained(std::vector<ClipboardRecord> records, TimePoint now) {
    std::vector<std::string> droppedImages;
    retain(records, now, droppedImages, IDs::mayRepeat, theRecord);
    return records;
}

std::string ClipboardArchive::encodeIndex(const std::vector<ClipboardRecord>& records) {
    std::size_t estimate = 2;
    for (const auto& record : records) estimate += objectSizeEstimate(record);
    std::string out;
    out.reserve(estimate);
    out += '[';
    for (const auto& record : records) {
        if (out.size() > 1) out += ',';
        appendIndexObject(out, record);
    }
    out += ']';
    return out;
}

std::vector<ClipboardRecord> ClipboardArchive::decodeIndex(const Bytes& data) {
    const nlohmann::json document = parseJson(data);
    return jsonDecode<std::vector<ClipboardRecord>>(document);
}

std::vector<ClipboardArchive::Entry>& ClipboardArchive::loadLocked(TimePoint now) {
    std::vector<std::string> droppedImages;
    bool changed = false;
    if (!entries_) {
        std::error_code ec;
        if (!std::filesystem::is_directory(directory_, ec)) createPrivateDirectory(directory_);
        const auto data = readFileIfExists(directory_ / indexFileName, kMaximumIndexFileBytes);
        std::vector<Entry> loaded;
        if (data) {
            for (auto& record : decodeIndex(*data)) {
                if (!record.hasSafeID()) continue;
                if (record.isImage() && !fileExists(imagePath(record.id))) continue;
                loaded.push_back(Entry{std::move(record), {}});
            }
        }
        entries_ = std::move(loaded);
        changed = retain(*entries_, now, droppedImages, IDs::mayRepeat, entryRecord);
    } else {
        // See entries_: only items past the age limit can go, and they are the last ones.
        const TimePoint cutoff = now - std::chrono::seconds(maximumAgeSeconds);
        while (!entries_->empty() && entries_->back().record.copiedAt < cutoff) {
            noteDropped(entries_->back().record, droppedImages);
            entries_->pop_back();
            changed = true;
        }
    }
    if (changed) {
        writeIndex();
        removeImages(droppedImages);
    }
    return *entries_;
}

std::vector<ClipboardRecord> ClipboardArchive::currentList() const {
    std::vector<ClipboardRecord> list;
    if (!entries_) return list;
    list.reserve(entries_->size());
    for (const Entry& entry : *entries_) list.push_back(entry.record);
    return list;
}

void ClipboardArchive::writeIndex() {
    std::vector<Entry> none;
    std::vector<Entry>& entries = entries_ ? *entries_ : none;
    std::size_t estimate = 2;
    for (const Entry& entry : entries) {
        estimate += entry.object.empty() ? objectSizeEstimate(entry.record) : entry.object.size() + 1;
    }
    std::string index;
    index.reserve(estimate);
    index += '[';
    for (Entry& entry : entries) {
        if (index.size() > 1) index += ',';
        if (!entry.object.empty()) {
            index += entry.object;
            continue;
        }
        const std::size_t start = index.size();
        appendIndexObject(index, entry.record);
        if (index.size() - start <= kCachedObjectBytes) entry.object.assign(index, start);
    }
    index += ']';
    const std::filesystem::path path = directory_ / indexFileName;
    writeFileAtomic(path, index, FileMode::privateFile);
    setPermissions(path, 0600);
}

void ClipboardArchive::removeImages(const std::vector<std::string>& imageIDs) {
    for (const auto& id : imageIDs) {
        if (entries_ &&
            std::any_of(entries_->begin(), entries_->end(), [&](const Entry& e) { return e.record.id == id; })) {
            continue;
        }
        std::error_code ec;
        std::filesystem::remove(imagePath(id), ec);  // a failed deletion leaves the file; nothing else
    }
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::load(TimePoint now) {
    co_await strand_.enter();
    loadLocked(now);
    co_return currentList();
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::add(ClipboardRecord record, std::optional<Bytes> png) {
    co_await strand_.enter();
    const TimePoint now = currentTime();
    const bool pngTooLarge = png && png->size() > static_cast<std::size_t>(maximumItemBytes);
    std::vector<Entry>& entries = loadLocked(now);
    if (!record.hasSafeID() || record.byteCount > maximumItemBytes || pngTooLarge) co_return currentList();

    if (record.isImage()) {
        if (!png) co_return currentList();
        const std::filesystem::path path = imagePath(record.id);
        if (!fileExists(path)) {
            writeFileAtomic(path, *png, FileMode::privateFile);
            setPermissions(path, 0600);
        }
    }

    // The new record goes first and replaces the stored one of the same id; the PNG of whatever the retention
    // then drops goes, unless a kept record still names it.
    std::vector<std::string> droppedImages;
    const auto stored =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.record.id == record.id; });
    if (stored != entries.end()) {
        noteDropped(stored->record, droppedImages);
        entries.erase(stored);
    }
    entries.insert(entries.begin(), Entry{std::move(record), {}});
    retain(entries, now, droppedImages, IDs::unique, entryRecord);
    writeIndex();
    removeImages(droppedImages);
    co_return currentList();
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::markUsed(std::string id, TimePoint now) {
    co_await strand_.enter();
    std::vector<Entry>& entries = loadLocked(now);
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.record.id == id; });
    if (found == entries.end()) co_return currentList();

    ClipboardRecord used = std::move(found->record);
    used.copiedAt = now;
    entries.erase(found);
    entries.insert(entries.begin(), Entry{std::move(used), {}});
    // No image is deleted here, not even one whose record the retention drops.
    std::vector<std::string> droppedImages;
    retain(entries, now, droppedImages, IDs::unique, entryRecord);
    writeIndex();
    co_return currentList();
}

Task<std::vector<ClipboardRecord>> ClipboardArchive::remove(std::string id) {
    co_await strand_.enter();
    std::vector<Entry>& entries = loadLocked(currentTime());
    std::vector<std::string> droppedImages;
    std::erase_if(entries, [&](const Entry& e) {
        if (e.record.id != id) return false;
        noteDropped(e.record, droppedImages);
        return true;
    });
    writeIndex();
    removeImages(droppedImages);
    co_return currentList();
}

Task<void> ClipboardArchive::clear() {
    co_await strand_.enter();
    std::vector<Entry> current = std::move(loadLocked(currentTime()));
    entries_ = std::vector<Entry>{};
    writeIndex();
    std::vector<std::string> droppedImages;
    for (const Entry& entry : current) noteDropped(entry.record, droppedImages);
    removeImages(droppedImages);
}

Task<Bytes> ClipboardArchive::imageData(ClipboardRecord record) {
    co_await strand_.enter();
    if (!record.hasSafeID() || !record.isImage()) throw FileReadInvalidFileNameError(directory_);
    co_return readFile(imagePath(record.id), static_cast<std::size_t>(maximumItemBytes));
}

}  // namespace orvan
