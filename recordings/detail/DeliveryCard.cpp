#include "recordings/detail/DeliveryCard.h"

#include <QGridLayout>
#include <QResizeEvent>

#include "base/async/Spawn.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/detail/DetailWidgets.h"
#include "recordings/detail/StepBox.h"
#include "recordings/screens/RecordingsScreens.h"
#include "ui/qt/Retire.h"

namespace orvan {

using namespace detailwidgets;

DeliveryCard::DeliveryCard(RecordingsModel& model, MeetingLibraryEntry entry, bool compact, const CopyTable* copy,
                           Executor& main, std::shared_ptr<DeliveryFactsMemo> memo, QWidget* parent)
    : QWidget(parent),
      model_(model),
      main_(main),
      entry_(std::move(entry)),
      compact_(compact),
      copy_(copy),
      memo_(std::move(memo)),
      followedState_(model.entryState(entry_)),
      tasks_(main) {
    setObjectName("deliveryCard");
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(12, 12, 12, 12);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(6);
    // Left-aligned, but not to the top: a layout aligned vertically keeps the height it asks for without wrapping,
    // and the boxes whose words wrap in a narrow card would be cut (the card itself is as tall as they need).
    grid_->setAlignment(Qt::AlignLeft);
    watch_ = watchRecordings(
        model_, [this] { render(); }, ShowsTime::no);
    load();
    render();
}

void DeliveryCard::setEntry(MeetingLibraryEntry entry) {
    // Another recording's facts, or those of the service's recording it is no longer bound to, never stay: the
    // card starts again from the local facts alone.
    const bool other = entry.id() != entry_.id() || entry.serverID != entry_.serverID;
    // The service's facts are read again whenever the list's state of the recording moves on, so that the card
    // says what its row says (a recording sent again read "Transcript · Not started" beside its row's "Ready").
    const MeetingLibraryEntry::State state = model_.entryState(entry);
    const bool moved = state != followedState_;
    entry_ = std::move(entry);
    // Nothing else of the entry shows: the card's own watch draws the controller's changes.
    if (!other && !moved) return;
    followedState_ = state;
    if (other) {
        server_.reset();
        loading_ = false;
    }
    loadedFor_.reset();
    load();
    render();
}

void DeliveryCard::load() {
    if (!entry_.serverID || loadedFor_ == entry_.serverID) return;
    loadedFor_ = entry_.serverID;
    loading_ = true;
    if (memo_) {
        const auto known = memo_->byServerID.find(*entry_.serverID);
        if (known != memo_->byServerID.end()) server_ = known->second;
    }
    tasks_.spawn(loadTask(++generation_, *entry_.serverID));
}

Task<void> DeliveryCard::loadTask(std::uint64_t generation, UUID serverID) {
    std::optional<DeliverySteps::Server> facts = co_await model_.loadDeliverySteps(serverID);
    if (generation != generation_) co_return;  // a later load replaced this one
    loading_ = false;
    if (memo_) {
        if (facts) memo_->byServerID[serverID] = *facts;
        else memo_->byServerID.erase(serverID);
    }
    server_ = std::move(facts);
    render();
}

void DeliveryCard::render() {
    DeliveryInputs in;
    in.local = localOf(model_, entry_.localID);
    in.thisDevice = model_.deviceID().value_or("");
    if (in.local) {
        in.facts = model_.localStatus(*in.local);
        if (const auto line = model_.audioDeliveryLine(*in.local)) {
            in.lineStep = line->step;
            in.lineText = line->text;
        }
        in.capturingThis = model_.activeID().get() == in.local->id;
        in.waitsHere = model_.audioWaitsHere(*in.local);
    }
    in.server = server_;
    in.serverPending = loading_ && !server_;
    std::vector<DeliveryRow> rows = deliveryRows(in);
    const bool shape = rows.size() != rows_.size();
    rows_ = std::move(rows);
    if (shape) {
        for (StepBox* box : boxes_) {
            grid_->removeWidget(box);
            ui::retire(box);
        }
        boxes_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            std::function<void()> retry;
            if (i == deliveryRetryBox(rows_.size())) {
                retry = [this] {
                    if (const auto local = localOf(model_, entry_.localID)) spawn(main_, model_.sendAudio(local->id));
                };
            }
            boxes_.push_back(new StepBox(rows_[i], copy_, retry, this));
        }
        columns_ = 0;
        placeBoxes();
    } else {
        for (std::size_t i = 0; i < rows_.size(); ++i) boxes_[i]->setRow(rows_[i]);
    }
}

void DeliveryCard::placeBoxes() {
    const QMargins margins = grid_->contentsMargins();
    const int inner = width() - margins.left() - margins.right();
    // Until the card has its width it is laid out for the width it asks for, as wide as its boxes side by side.
    const int columns = deliveryColumns(compact_, boxes_.size(), testAttribute(Qt::WA_Resized) ? inner : 0);
    if (columns == columns_) return;
    columns_ = columns;
    for (StepBox* box : boxes_) grid_->removeWidget(box);
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        grid_->addWidget(boxes_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignTop);
}

void DeliveryCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBoxes();
}

void DeliveryCard::paintEvent(QPaintEvent*) { paintCard(*this, 12); }

}  // namespace orvan
