#pragma once

// The delivery card of one entry, on a recording's page and in its preview: a step box for each of the delivery
// rules of DetailModels.h, as many to a row as the card's width gives room for, re-rendered on the controller's
// changes.
//
// objectNames: "deliveryCard" (its boxes: StepBox.h).

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "core/jobs/DeliverySteps.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/meeting/MeetingLibraryEntry.h"

class QGridLayout;

namespace orvan {

class CopyTable;
class Executor;
class RecordingsModel;
class StepBox;

// It loads the service's facts itself, once for each server id it is shown with; a load made for an earlier entry
// or id is dropped. Until the first answer it shows what `memo` holds of the recording, else says the boxes the
// service decides are being checked; each answer goes into `memo`.
class DeliveryCard : public QWidget {
public:
    DeliveryCard(RecordingsModel& model, MeetingLibraryEntry entry, bool compact, const CopyTable* copy, Executor& main,
                 std::shared_ptr<DeliveryFactsMemo> memo = nullptr, QWidget* parent = nullptr);
    void setEntry(MeetingLibraryEntry entry);
    void render();
    const std::vector<DeliveryRow>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    Task<void> loadTask(std::uint64_t generation, UUID serverID);
    // Puts the boxes in the grid, as many to a row as the card's width gives room for.
    void placeBoxes();

    RecordingsModel& model_;
    Executor& main_;
    MeetingLibraryEntry entry_;
    bool compact_;
    const CopyTable* copy_;
    std::shared_ptr<DeliveryFactsMemo> memo_;
    MeetingLibraryEntry::State followedState_;  // the entry's state when the service's facts were last asked for
    std::optional<DeliverySteps::Server> server_;
    std::optional<UUID> loadedFor_;
    bool loading_ = false;  // the load for loadedFor_ has not answered yet
    std::uint64_t generation_ = 0;
    std::vector<DeliveryRow> rows_;
    QGridLayout* grid_;
    std::vector<StepBox*> boxes_;
    int columns_ = 0;  // of the grid as the boxes were last placed
    std::vector<Observable::Subscription> watch_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
