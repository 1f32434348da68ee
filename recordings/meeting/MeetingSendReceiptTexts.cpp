/*
 * Makes send receipts with a count that is never negative, and maps a receipt's outcome and
 * destination to fixed English texts.
 */
#include "recordings/meeting/MeetingSendReceiptTexts.h"

#include <algorithm>

namespace orvan {

MeetingSendReceipt makeSendReceipt(UUID id, UUID recordingID, std::optional<UUID> outputID,
                                   MeetingSendReceipt::Destination destination, MeetingSendReceipt::Outcome outcome,
                                   std::string target, std::int64_t count, TimePoint createdAt) {
    // The values are matched to the receipt's fields by position, so their order here must follow
    // the declaration of the struct.
    return MeetingSendReceipt{
        id,       recordingID, outputID, destination, outcome, std::move(target), std::max<std::int64_t>(count, 0),
        createdAt};
}

std::string receiptStatus(const MeetingSendReceipt& receipt) {
    switch (receipt.outcome) {
        case MeetingSendReceipt::Outcome::added: return "Added";
        case MeetingSendReceipt::Outcome::opened: return "Opened";
        case MeetingSendReceipt::Outcome::shared: return "Shared";
        case MeetingSendReceipt::Outcome::updated: return "Updated";
    }
    // Reached when the outcome holds a value outside the four cases, which then shows as empty
    // text.
    return "";
}

std::string receiptTitle(const MeetingSendReceipt& receipt) {
    switch (receipt.destination) {
        case MeetingSendReceipt::Destination::reminders:
            // The singular is used for exactly 1, so 0 gives "0 tasks" and 3 gives "3 tasks".
            return "Reminders \u00B7 " + std::to_string(receipt.count) + (receipt.count == 1 ? " task" : " tasks");
        case MeetingSendReceipt::Destination::mail: return "Opened in Mail";
        case MeetingSendReceipt::Destination::share: return "System share sheet";
        case MeetingSendReceipt::Destination::calendar: return "Calendar notes";
    }
    return "";
}

}  // namespace orvan
