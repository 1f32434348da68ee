#pragma once

// The follow-up work chosen when a recording was started or imported on this computer: a chat to link it to,
// a language to translate its transcript into and an action template to run. One store, and one file, per
// identity: "options-<storageID>.json" in the recordings root.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/FlatMap.h"
#include "base/UUID.h"
#include "recordings/store/Identity.h"

namespace orvan {

struct RecordingOptions {
    std::optional<std::string> linkChat;     // "linkChat": the chat session to link the recording to
    bool linked = false;                     // "linked": the link was sent (or is being sent)
    std::optional<std::string> translateTo;  // "translateTo": a language code
    std::optional<std::string> runAction;    // "runAction": an action template id, lower-case UUID text

    // The extra fields of the request that creates the recording on the service: {"import": {"translate_to",
    // "run_action"}} with the fields that are set, or an empty object when neither is. The chat link is never
    // sent.
    nlohmann::json requestFields() const;

    bool operator==(const RecordingOptions&) const = default;
};

// Keys "linkChat", "linked" (required), "translateTo", "runAction"; absent fields are left out.
void to_json(nlohmann::json& json, const RecordingOptions& options);
void from_json(const nlohmann::json& json, RecordingOptions& options);

// The options of one identity's recordings. Main loop only: the map in memory is the truth, read once when the
// store is made; save() encodes the whole map at the call and writes it off the loop, atomically, in call order
// (a later save overtakes one that has not run yet). A write that fails is dropped; the next save writes all.
class RecordingOptionsStore {
public:
    // Walked whole at every save, changed once per recording.
    using Items = FlatMap<UUID, RecordingOptions>;

    // The file of an identity's options in the recordings root.
    static std::filesystem::path fileFor(const std::filesystem::path& root, const Identity& identity);
    // The store of `url` with what that file holds: an empty map when it is missing or does not decode. Reads
    // the file here: call it off the main loop (where the identity's store is opened).
    static RecordingOptionsStore load(std::filesystem::path url);
    // The map as the file holds it: a JSON array of upper-case UUID texts, each followed by its options.
    // Throws JsonError for any other content.
    static Items decode(const Bytes& bytes);
    static Bytes encode(const Items& items);

    RecordingOptionsStore(std::filesystem::path url, Items items);

    const std::filesystem::path& url() const { return url_; }
    Items items;

    std::optional<RecordingOptions> options(const UUID& recording) const;
    // Writes all entries of `items` to the file, creating its folder. Reports nothing.
    void save();
    // Blocks until every save called so far has been written or dropped (tests and winding down).
    void waitForWrites() const;

private:
    struct Writer;
    std::filesystem::path url_;
    std::shared_ptr<Writer> writer_;
};

}  // namespace orvan
