#pragma once

// DeliveryCardModel: what the delivery card of one entry shows, worked out from the recordings controller and the
// service's delivery facts: a row for each step box (DetailModels.h's delivery rules). It loads the service's
// facts itself, once for each server id it is shown with; a load made for an earlier entry or id is dropped.
// Until the first answer it shows what `memo` holds of the recording, else says the boxes the service decides are
// being checked; each answer goes into `memo`, and a read that finds none keeps the last report, saying it may be out
// of date. It reads them again after a sign-in, and while they still say "live"
// for a recording this computer finished. It follows the controller and tells its observers only when the rows
// changed, and takes the card's "Retry upload". No Qt. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "core/jobs/DeliverySteps.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/meeting/MeetingLibraryEntry.h"

namespace orvan {

class Executor;
class RecordingDelivery;
class RecordingOperations;
class RecordingsShown;

class DeliveryCardModel {
public:
    // A report that still says "live" for a recording this computer finished is asked for again after this long,
    // for as long as it says so.
    static constexpr std::chrono::seconds kStaleReportWait{5};

    // `shown` gives the list's state of the entry, `facts` what is known of its delivery, `operations` the
    // upload's retry.
    DeliveryCardModel(std::shared_ptr<RecordingsShown> shown, std::shared_ptr<RecordingDelivery> facts,
                      std::shared_ptr<RecordingOperations> operations, MeetingLibraryEntry entry, Executor& main,
                      std::shared_ptr<DeliveryFactsMemo> memo = nullptr);
    ~DeliveryCardModel();
    DeliveryCardModel(const DeliveryCardModel&) = delete;
    DeliveryCardModel& operator=(const DeliveryCardModel&) = delete;

    const ObservableValue<std::vector<DeliveryRow>>& rows() const { return rows_; }

    // The entry the card follows now (the page's and the preview's follow the controller's list): another
    // recording, a new service id or a state the list moved on to reads the service's facts again.
    void setEntry(MeetingLibraryEntry entry);
    // The audio box's "Retry upload": the recording's audio is sent again.
    void retryUpload();
    // Brings the rows in line with the controller now.
    void refresh();

private:
    void load();
    Task<void> loadTask(std::uint64_t generation, UUID serverID);
    Task<void> askAgainLater(std::uint64_t generation);

    std::shared_ptr<RecordingsShown> shown_;
    std::shared_ptr<RecordingDelivery> facts_;
    std::shared_ptr<RecordingOperations> operations_;
    Executor& main_;
    MeetingLibraryEntry entry_;
    std::shared_ptr<DeliveryFactsMemo> memo_;
    MeetingLibraryEntry::State followedState_;  // the entry's state when the service's facts were last asked for
    std::optional<DeliverySteps::Server> server_;
    bool serverStale_ = false;  // server_ is an earlier read's: the latest found none
    std::optional<UUID> loadedFor_;
    // The access loadedFor_ was read under (RecordingDelivery::accessConfirmedAt): a sign-in reads it again.
    std::optional<TimePoint> loadedUnder_;
    bool loading_ = false;  // the load for loadedFor_ has not answered yet
    std::uint64_t generation_ = 0;
    ObservableValue<std::vector<DeliveryRow>> rows_;
    std::vector<Observable::Subscription> watch_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
