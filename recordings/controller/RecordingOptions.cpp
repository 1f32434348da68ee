#include "recordings/controller/RecordingOptions.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/BlockingExecutor.h"

namespace orvan {

namespace {

// The options file is small; anything far larger is not ours.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

}  // namespace

nlohmann::json RecordingOptions::requestFields() const {
    nlohmann::json fields = nlohmann::json::object();
    if (!translateTo && !runAction) return fields;
    nlohmann::json work = nlohmann::json::object();
    jsonPutOptional(work, "translate_to", translateTo);
    jsonPutOptional(work, "run_action", runAction);
    fields["import"] = std::move(work);
    return fields;
}

void to_json(nlohmann::json& json, const RecordingOptions& options) {
    json = nlohmann::json::object();
    jsonPutOptional(json, "linkChat", options.linkChat);
    json["linked"] = options.linked;
    jsonPutOptional(json, "translateTo", options.translateTo);
    jsonPutOptional(json, "runAction", options.runAction);
}

void from_json(const nlohmann::json& json, RecordingOptions& options) {
    options.linkChat = jsonOptional<std::string>(json, "linkChat");
    options.linked = jsonRequire<bool>(json, "linked");
    options.translateTo = jsonOptional<std::string>(json, "translateTo");
    options.runAction = jsonOptional<std::string>(json, "runAction");
}

// Saves in call order off the loop: each save takes a ticket, and a write whose ticket a later write already
// passed is skipped, so the newest map always lands last.
struct RecordingOptionsStore::Writer {
    std::mutex mutex;
    std::condition_variable settled;
    std::uint64_t issued = 0;
    std::uint64_t done = 0;     // saves finished (written or skipped)
    std::uint64_t written = 0;  // the newest ticket on disk
};

std::filesystem::path RecordingOptionsStore::fileFor(const std::filesystem::path& root, const Identity& identity) {
    return root / ("options-" + identity.storageID() + ".json");
}

RecordingOptionsStore RecordingOptionsStore::load(std::filesystem::path url) {
    Items items;
    try {
        if (auto bytes = readFileIfExists(url, kMaxFileBytes)) items = decode(*bytes);
    } catch (const std::exception&) {
        items.clear();  // unreadable or foreign content: the next save replaces it
    }
    return RecordingOptionsStore(std::move(url), std::move(items));
}

RecordingOptionsStore::Items RecordingOptionsStore::decode(const Bytes& bytes) {
    const nlohmann::json document = parseJson(bytes);
    if (!document.is_array()) throw JsonError::wrongType("", "array");
    if (document.size() % 2 != 0) throw JsonError::invalidValue("", "an id without its options");
    Items items;
    for (std::size_t i = 0; i < document.size(); i += 2) {
        const nlohmann::json& key = document[i];
        if (!key.is_string()) throw JsonError::wrongType("[" + std::to_string(i) + "]", "string");
        auto id = UUID::parse(key.get<std::string>());
        if (!id) throw JsonError::invalidValue("[" + std::to_string(i) + "]", "not a UUID");
        try {
            items[*id] = jsonDecode<RecordingOptions>(document[i + 1]);
        } catch (const JsonError& error) {
            throw error.prefixedWithIndex(i + 1);
        }
    }
    return items;
}

namespace {

// A text written as it stands between quotes: printable ASCII without quote or backslash.
bool plainText(const std::string& value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
}

}  // namespace

Bytes RecordingOptionsStore::encode(const Items& items) {
    // The bytes of the document's compact dump (keys sorted), written straight from the map into the file's
    // bytes in one walk: a large map built as JSON first costs several times the write. A text that needs
    // escapes goes through the JSON writer.
    Bytes out(items.size() * 96 + 2);
    std::size_t at = 0;
    std::string escaped[3];
    // The text as written: itself between quotes, or the writer's form.
    auto form = [&escaped](const std::string& value, int slot) -> std::size_t {
        if (plainText(value)) return value.size() + 2;
        escaped[slot] = nlohmann::json(value).dump();
        return escaped[slot].size();
    };
    auto put = [&](std::string_view piece) {
        std::memcpy(out.data() + at, piece.data(), piece.size());
        at += piece.size();
    };
    auto text = [&](const std::string& value, int slot) {
        if (!plainText(value)) return put(escaped[slot]);
        out[at++] = '"';
        put(value);
        out[at++] = '"';
    };
    out[at++] = '[';
    for (const auto& [id, options] : items) {
        // This entry's size, so that it is written with plain copies.
        std::size_t size = 1 + 40 + 1 + (options.linked ? 13 : 14);
        if (options.linkChat) size += 12 + form(*options.linkChat, 0);
        if (options.runAction) size += 13 + form(*options.runAction, 1);
        if (options.translateTo) size += 15 + form(*options.translateTo, 2);
        if (at + size + 1 > out.size()) out.resize(std::max(out.size() * 2, at + size + 1));
        if (at > 1) out[at++] = ',';
        out[at++] = '"';
        // The id's upper-case text, its digits written in place (no text made per entry).
        for (std::size_t i = 0; i < id.bytes.size(); ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = '-';
            out[at++] = static_cast<std::uint8_t>("0123456789ABCDEF"[id.bytes[i] >> 4]);
            out[at++] = static_cast<std::uint8_t>("0123456789ABCDEF"[id.bytes[i] & 0x0f]);
        }
        put("\",{");
        if (options.linkChat) {
            put("\"linkChat\":");
            text(*options.linkChat, 0);
            out[at++] = ',';
        }
        put(options.linked ? "\"linked\":true" : "\"linked\":false");
        if (options.runAction) {
            put(",\"runAction\":");
            text(*options.runAction, 1);
        }
        if (options.translateTo) {
            put(",\"translateTo\":");
            text(*options.translateTo, 2);
        }
        out[at++] = '}';
    }
    out[at++] = ']';
    out.resize(at);
    return out;
}

RecordingOptionsStore::RecordingOptionsStore(std::filesystem::path url, Items items)
    : items(std::move(items)), url_(std::move(url)), writer_(std::make_shared<Writer>()) {}

std::optional<RecordingOptions> RecordingOptionsStore::options(const UUID& recording) const {
    auto it = items.find(recording);
    if (it == items.end()) return std::nullopt;
    return it->second;
}

void RecordingOptionsStore::save() {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(writer_->mutex);
        ticket = ++writer_->issued;
    }
    blockingExecutor().post([writer = writer_, url = url_, bytes = encode(items), ticket] {
        std::unique_lock lock(writer->mutex);
        if (ticket > writer->written) {
            try {
                createPrivateDirectory(url.parent_path(), PrivateParents::yes);
                writeFileAtomic(url, bytes);
                writer->written = ticket;
            } catch (const std::exception&) {
                // Dropped: the map stays in memory and goes out with the next save.
            }
        }
        ++writer->done;
        writer->settled.notify_all();
    });
}

void RecordingOptionsStore::waitForWrites() const {
    std::unique_lock lock(writer_->mutex);
    writer_->settled.wait(lock, [&] { return writer_->done == writer_->issued; });
}

}  // namespace orvan
