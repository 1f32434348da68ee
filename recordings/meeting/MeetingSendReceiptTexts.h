#pragma once

// Making a send receipt, and the two texts a send history shows for it.

#include <string>

#include "recordings/store/MeetingSendReceipt.h"

namespace orvan {

// A receipt of all eight fields; a negative count is kept as 0.
MeetingSendReceipt makeSendReceipt(UUID id, UUID recordingID, std::optional<UUID> outputID,
                                   MeetingSendReceipt::Destination destination, MeetingSendReceipt::Outcome outcome,
                                   std::string target, std::int64_t count, TimePoint createdAt);
// "Added", "Opened", "Shared" or "Updated".
std::string receiptStatus(const MeetingSendReceipt& receipt);
// The history line of the destination: "Reminders · 3 tasks", "Opened in Mail", "System share sheet",
// "Calendar notes".
std::string receiptTitle(const MeetingSendReceipt& receipt);

}  // namespace orvan
