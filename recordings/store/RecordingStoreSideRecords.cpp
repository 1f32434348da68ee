// Side records beside the recordings: translation state, assistant state and send history, one sealed file
// per recording in a folder of each kind.

#include <algorithm>

#include "base/Files.h"
#include "base/Json.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/StoreJson.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTranslations = "translations";
constexpr std::string_view kAssistant = "assistant";
constexpr std::string_view kSendHistory = "send-history";

}  // namespace

// Gives nullopt only when the file is absent, which sendHistory turns into an empty list. The file
// name must be built exactly as in writeSideRecord, or records already saved would no longer be
// found.
std::optional<Bytes> RecordingStore::readSideRecord(std::string_view folder, const UUID& recording) {
    const fs::path file = root_ / folder / (recording.uppercase() + ".sealed");
    std::optional<Bytes> data = readFileIfExists(file, std::size_t(1) << 32);
    if (!data) return std::nullopt;
    return sealedBox(*data).open(key_);
}

void RecordingStore::writeSideRecord(std::span<const std::uint8_t> data, std::string_view folder,
                                     const UUID& recording) {
    const fs::path dir = root_ / folder;
    // Runs on every save, because the first record of a kind may find no folder yet.
    createPrivateDirectory(dir);
    writeSealed(data, dir / (recording.uppercase() + ".sealed"));
}

std::optional<Bytes> RecordingStore::translationState(const UUID& recording) {
    return readSideRecord(kTranslations, recording);
}
// Replaces the whole record without reading the old one. The bytes are not interpreted here, so
// their format is the caller's concern.
void RecordingStore::saveTranslationState(std::span<const std::uint8_t> data, const UUID& recording) {
    writeSideRecord(data, kTranslations, recording);
}
std::optional<Bytes> RecordingStore::assistantState(const UUID& recording) {
    return readSideRecord(kAssistant, recording);
}
void RecordingStore::saveAssistantState(std::span<const std::uint8_t> data, const UUID& recording) {
    writeSideRecord(data, kAssistant, recording);
}

std::vector<MeetingSendReceipt> RecordingStore::sendHistory(const UUID& recording) {
    const std::optional<Bytes> plain = readSideRecord(kSendHistory, recording);
    if (!plain) return {};
    auto receipts = jsonDecode<std::vector<MeetingSendReceipt>>(parseJson(*plain));
    // Every recording's file opens with the same key_, so opening alone does not show that a file
    // belongs to this recording. One receipt with another recording's ID fails the whole history.
    for (const MeetingSendReceipt& r : receipts)
        if (r.recordingID != recording) throw RecordingError(RecordingError::Kind::unauthorized);
    return receipts;
}

void RecordingStore::appendSendReceipt(const MeetingSendReceipt& receipt) {
    // Held from the read to the write: two appends that both started from the same list would
    // otherwise each write it back, and the later write would drop the other's receipt.
    RecordingLock lock = lockRecording(receipt.recordingID);
    std::vector<MeetingSendReceipt> receipts = sendHistory(receipt.recordingID);
    // Appending a receipt twice changes nothing, and the copy stored first stays.
    if (std::any_of(receipts.begin(), receipts.end(), [&](const MeetingSendReceipt& r) { return r.id == receipt.id; }))
        return;
    // Newest first: appending A and then B stores B, A.
    receipts.insert(receipts.begin(), receipt);
    storejson::Object list = storejson::Object::array();
    for (const MeetingSendReceipt& r : receipts) list.push_back(r);
    const std::string json = storejson::write(list);
    writeSideRecord(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), kSendHistory,
                    receipt.recordingID);
}

}  // namespace orvan
