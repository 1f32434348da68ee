/*
 * Turns a library item and the account's impact reply into the delete dialog's texts, rows and
 * deadline, and carries out its buttons. A load started on show fills the inventory once and sends
 * a change notice; the texts are computed afresh from the request, the inventory and the library's
 * recording state at each call. Recording now outranks deleting for good, which outranks the plain
 * delete, and the methods test the modes in that order. The load ends with the model, whereas
 * archiving and deleting are started on the library and may outlast it.
 */
#include "windows/library/DeleteDialogModel.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "base/async/RunLoop.h"
#include "core/service/PathSegment.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/LibraryModel.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;

// The present texts under `key` in each element of the array (an absent array gives none).
std::vector<std::string> presentTexts(const nlohmann::json& reply, const char* array, const char* key) {
    std::vector<std::string> out;
    const std::optional<std::vector<nlohmann::json>> elements = jsonOptional<std::vector<nlohmann::json>>(reply, array);
    if (!elements) return out;
    for (const nlohmann::json& element : *elements) {
        // An element that is no object makes the whole reply unreadable, while an object without
        // the key is just skipped: {Minutes}, {} and {Tasks} give two texts.
        if (!element.is_object()) throw JsonError::wrongType(array, "object");
        if (std::optional<std::string> text = jsonOptional<std::string>(element, key)) out.push_back(std::move(*text));
    }
    return out;
}

// Both words bring their own leading space, so 1 gives "1 passage" and 4 gives "4 passages".
std::string counted(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

// A missing time and a text that is no timestamp, such as "soon", both give no deadline, so
// neither spoils the rest of the reply.
std::optional<TimePoint> deadlineOf(const nlohmann::json& reply) {
    return readLibraryTimestamp(jsonOptional<std::string>(reply, "restorable_until"));
}

}  // namespace

std::string deletionImpactPath(const LibraryItem& item) {
    if (item.kind == Kind::recording) return recordingPath(item.id, "/deletion-impact");
    const char* area = item.kind == Kind::chat ? "chats" : "canvases";
    return std::string("api/v1/") + area + "/" + pathSegment(item.id) + "/deletion-impact";
}

// Works on its arguments alone: the time and the device come in from outside, so equal input gives
// equal rows. Rows are added in the order the dialog shows them, and a count below one or an empty
// list adds none.
DeleteInventory deletionInventory(const LibraryItem& item, const nlohmann::json& reply,
                                  const std::optional<std::string>& deviceID, TimePoint now) {
    requireJsonObject(reply);
    DeleteInventory out;
    switch (item.kind) {
        // The output_count read keeps no value; it only takes part in checking the reply's types.
        case Kind::recording: {
            (void)jsonOptional<std::int64_t>(reply, "output_count");
            const std::optional<double> duration = jsonOptional<double>(reply, "duration_seconds");
            const std::vector<std::string> chats = presentTexts(reply, "attached_chats", "title");
            const std::optional<std::string> device = jsonOptional<std::string>(reply, "audio_on_device");
            const std::optional<std::int64_t> passages = jsonOptional<std::int64_t>(reply, "passage_count");
            const std::vector<std::string> outputs = presentTexts(reply, "outputs", "name");
            out.restorableUntil = deadlineOf(reply);
            if (duration && *duration > 0) {
                // 90 seconds is 1.5 minutes and shows as 2; 20 seconds rounds down and shows as "0
                // min". The bound below stays under the largest 64-bit integer, about 9.22e18, so
                // the cast is defined, and an infinite length fails it as well.
                const double minutes = std::round(*duration / 60.0);  // halves away from zero
                // A length no whole number of minutes holds is shown without its audio row.
                if (minutes < 9.0e18) {
                    // Device ids are compared without regard to case, so DEVICE-1 matches
                    // device-1. If either side is unknown, the row claims only the account copy.
                    const bool here =
                        device && deviceID && text::lowercased(*device, "") == text::lowercased(*deviceID, "");
                    out.rows.push_back({"mic", "Audio",
                                        std::to_string(static_cast<long long>(minutes)) + " min · " +
                                            (here ? "on this computer and on your account" : "on your account")});
                }
            }
            if (passages && *passages >= 1)
                out.rows.push_back({"eye", "Transcript and translations", counted(*passages, " passage", " passages")});
            if (!outputs.empty()) out.rows.push_back({"sparkle", "Action results", joinedWithDots(outputs)});
            if (!chats.empty())
                out.rows.push_back(
                    {"bubble.left", chats.size() == 1 ? "Attached chat" : "Attached chats", joinedWithDots(chats)});
            break;
        }
        case Kind::canvas: {
            // A canvas reply wraps its fields in "data", unlike the other two kinds, and without
            // that object it is unreadable.
            const nlohmann::json data = jsonRequire<nlohmann::json>(reply, "data");
            requireJsonObject(data);
            const std::optional<std::int64_t> conversations = jsonOptional<std::int64_t>(data, "conversations");
            const std::optional<std::int64_t> documents = jsonOptional<std::int64_t>(data, "documents");
            std::optional<std::string> folder;
            if (const auto value = jsonOptional<nlohmann::json>(data, "folder")) {
                requireJsonObject(*value);
                folder = jsonOptional<std::string>(*value, "name");
            }
            bool published = false;
            if (const auto value = jsonOptional<nlohmann::json>(data, "edition")) {
                requireJsonObject(*value);
                published = jsonOptional<bool>(*value, "published").value_or(false);
            }
            if (conversations && *conversations >= 1)
                out.rows.push_back({"bubble.left.and.bubble.right", "Conversations", std::to_string(*conversations)});
            if (documents && *documents >= 1) out.rows.push_back({"doc", "Documents", std::to_string(*documents)});
            if (folder) out.rows.push_back({"folder", "Folder", *folder + " · it stays on this computer"});
            if (published)
                out.rows.push_back(
                    {"globe", "Published edition", "readers lose access until you restore and publish again"});
            out.restorableUntil = deadlineOf(data);
            // A canvas always gets a deadline: with no readable time in the reply, the restore
            // window is counted from now. For the other kinds a missing time stays missing, and
            // for a chat that means it is deleted at once.
            if (!out.restorableUntil) out.restorableUntil = now + kRestoreWindow;
            break;
        }
        case Kind::chat: {
            const std::optional<std::int64_t> images = jsonOptional<std::int64_t>(reply, "images");
            const std::vector<std::string> links = presentTexts(reply, "links", "title");
            const std::optional<std::string> running = jsonOptional<std::string>(reply, "running_operation_id");
            out.restorableUntil = deadlineOf(reply);
            // Either source is enough: the reply may name an operation the item does not know yet,
            // or the other way round.
            out.runningAnswer = running.has_value() || item.runningOperationID.has_value();
            // The message count comes from the library item, not from the reply, so a chat without
            // one gets no such row.
            if (item.messageCount && *item.messageCount >= 1)
                out.rows.push_back({"bubble.left", counted(*item.messageCount, " message", " messages"),
                                    out.runningAnswer ? "one still being written" : ""});
            if (images && *images >= 1) out.rows.push_back({"photo", "Images", std::to_string(*images)});
            if (!links.empty()) out.rows.push_back({"link", "Linked to", joinedWithDots(links)});
            break;
        }
    }
    return out;
}

DeleteDialogModel::DeleteDialogModel(DeleteRequest request, LibraryModel& library, Actions actions, std::string locale)
    : request_(std::move(request)),
      library_(library),
      actions_(std::move(actions)),
      locale_(std::move(locale)),
      tasks_(std::make_unique<TaskScope>(*library.options().loop)) {}

// Ends a load still under way before the members it writes to are destroyed.
DeleteDialogModel::~DeleteDialogModel() { tasks_.reset(); }

void DeleteDialogModel::start() {
    if (!inventory_) tasks_->spawn(load());
}

// Sets the inventory on success and on failure alike, since the presence of inventory_ is what
// tells "loaded" from "still loading". Building the path is inside the try, so an id that makes no
// path segment also ends as an empty inventory.
Task<void> DeleteDialogModel::load() {
    DeleteInventory inventory;
    try {  // a catch of its own: the read and the reading of its reply fail as one
        const Bytes body =
            co_await library_.options().request({.method = "GET", .path = deletionImpactPath(request_.item)});
        const std::optional<nlohmann::json> reply = tryParseJson(body);
        // A body that is not JSON leaves the inventory empty, the same result as a failed request.
        if (reply) inventory = deletionInventory(request_.item, *reply, library_.deviceID(), library_.now());
    } catch (const CancellationError&) {
        // A cancelled load leaves without setting the inventory or sending a notice, as the model
        // is on its way out.
        throw;
    } catch (const std::exception&) {
        inventory = {};  // a failed or unreadable load shows nothing
    }
    inventory_ = std::move(inventory);
    changes_.notify();
}

bool DeleteDialogModel::recordingNow() const { return library_.isRecordingNow(request_.item); }

bool DeleteDialogModel::chatDeletesAtOnce() const {
    // Stays false until the load is done, so a chat first shows the 30-day text. A failed load
    // counts as done with no deadline and turns this true.
    return request_.item.kind == Kind::chat && inventory_ && !inventory_->restorableUntil;
}

std::string DeleteDialogModel::icon() const { return recordingNow() ? "mic" : "trash"; }

// The recording test comes first because such an item cannot be deleted yet, whatever the request
// asks for.
std::string DeleteDialogModel::title() const {
    if (recordingNow()) return "Finish the recording first";
    if (request_.now) return "Delete “" + request_.item.title + "” for good?";
    return "Delete “" + request_.item.title + "”?";
}

std::string DeleteDialogModel::explanation() const {
    const Kind kind = request_.item.kind;
    if (recordingNow())
        return "“" + request_.item.title +
               "” is still recording. Finish it, then delete; the audio already on this computer keeps uploading so "
               "a restore loses nothing.";
    if (request_.now) {
        switch (kind) {
            case Kind::chat: return "It leaves Recently deleted now, with its messages. This can’t be undone.";
            case Kind::canvas:
                return "It leaves Recently deleted now, with its conversations and visuals. This can’t be undone.";
            case Kind::recording:
                return "It leaves Recently deleted now, with its audio, transcript, action results and the attached "
                       "chat. This can’t be undone.";
        }
    }
    if (kind == Kind::chat) {
        // Tested before the running answer: a chat with no restore window must not promise
        // Recently deleted, even while an answer is being written.
        if (chatDeletesAtOnce())
            return "Chats are deleted at once for now: Orvan Account does not keep a deleted chat for 30 days yet. "
                   "This can’t be undone. Archive instead if you only want it out of the list.";
        if (inventory_ && inventory_->runningAnswer)
            return "An answer is being written in this chat; deleting stops it. The chat moves to Recently deleted "
                   "for 30 days.";
        return "Moves it to Recently deleted for 30 days, on every device; restore it there, or delete it for good. "
               "Archive instead if you only want it out of the list.";
    }
    return "Moves it to Recently deleted for 30 days, for everyone and on every device; restore it there, or delete "
           "it for good. Archive instead if you only want it out of the list.";
}

std::string DeleteDialogModel::confirmLabel() const {
    if (recordingNow()) return "Finish recording";
    if (request_.now) return "Delete now";
    if (inventory_ && inventory_->runningAnswer) return "Stop and delete";
    return "Delete";
}

bool DeleteDialogModel::showsArchiveInstead() const { return !request_.now && !recordingNow(); }

std::optional<std::vector<DeleteInventory::Row>> DeleteDialogModel::summary() const {
    // An empty list counts as no summary, so the dialog never shows a box with only its heading.
    if (request_.now || recordingNow() || chatDeletesAtOnce() || !inventory_ || inventory_->rows.empty())
        return std::nullopt;
    return inventory_->rows;
}

std::optional<std::string> DeleteDialogModel::deadline() const {
    if (request_.now || recordingNow() || !inventory_ || !inventory_->restorableUntil) return std::nullopt;
    return "Deleted for good on " + dayMonthText(*inventory_->restorableUntil, locale_) + ".";
}

void DeleteDialogModel::archiveInstead() {
    // Started on the library, not on tasks_, so that closing the dialog in the next step does not
    // cancel the archive. The dialog does not wait for the result.
    library_.start(library_.archive(request_.item, true));
    if (actions_.dismiss) actions_.dismiss();
}

void DeleteDialogModel::confirm() {
    // Nothing is deleted in this mode. The dialog closes first, then the recorder page opens.
    if (recordingNow()) {
        if (actions_.dismiss) actions_.dismiss();
        if (actions_.openRecorder) actions_.openRecorder();
        return;
    }
    // A second click while a delete runs does nothing; the flag is set before the task starts, so
    // no second request can slip in.
    if (working_) return;
    working_ = true;
    changes_.notify();
    // Outlives the dialog: a delete the person confirmed runs to its end.
    library_.start([](LibraryModel& library, DeleteRequest request, std::weak_ptr<bool> alive,
                      DeleteDialogModel* self) -> Task<void> {
        // After this wait the model may be gone. Only the library and the coroutine's own copies
        // may be used until the alive check has passed, which is why the model comes in as a plain
        // pointer beside a weak one. The lambda captures nothing, because captures would die with
        // the temporary closure while the coroutine is still suspended.
        const bool done = request.now ? co_await library.purge(request.item) : co_await library.remove(request.item);
        if (alive.expired()) co_return;
        self->working_ = false;
        self->changes_.notify();
        // A failed delete leaves the dialog open, and with working_ cleared above it can be tried
        // again.
        if (done && self->actions_.dismiss) self->actions_.dismiss();
    }(library_, request_, alive_, this));
}

}  // namespace orvan
