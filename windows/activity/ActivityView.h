#pragma once

// ActivityView: the page a main window shows for its `activity` section. A header bar with the title, the
// summary of running, waiting and failing work, the four filter pills and a menu with Refresh; the two cards
// ("On this computer" and "On the server") of the filtered rows, or the illustrated empty state when nothing runs
// at all; a footer that explains Stop and shows the page's keys. It shows what its ActivityPageModel publishes
// and applies each card's row diff (a kept row keeps its widget and is updated in place); every control goes to
// that model. Rows are selected by click or the arrow keys, opened with Return and stopped with the key map's
// stop key; a stop of server work opens the confirmation sheet in the window that asked.
// Named parts: "summary", "filter:<value>", "more", "emptyState", "macCard", "serverCard", "macEmpty",
// "serverEmpty", rows "row:<id>", "footer", "stopConfirmation".

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "windows/activity/ActivityPageModel.h"

class QShortcut;
class QScrollArea;

namespace orvan {

class StopConfirmation;
class FilterPill;

namespace ui {
struct RowDiff;
class TextView;
}  // namespace ui

class ActivityView : public QWidget {
public:
    // What the page's model is made over.
    using Services = ActivityPageModel::Options;

    explicit ActivityView(Services services, QWidget* parent = nullptr);
    ~ActivityView() override;

    ActivityPageModel& model() { return *model_; }
    StopConfirmation* sheet() const { return sheet_; }
    // Draws the page for the current time.
    void render() { model_->refresh(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Card;

    QWidget* makeCard(Card& card, ActivityPageModel::Section section, const char* name, const char* title,
                      const char* subtitle, QWidget* parent);
    void applyRows(Card& card, const ui::RowDiff& diff);
    void applyHints();
    void applySheet();

    std::unique_ptr<ActivityPageModel> model_;
    ui::TextView* summary_ = nullptr;
    std::vector<FilterPill*> pills_;
    QWidget* empty_ = nullptr;
    QScrollArea* cards_ = nullptr;
    std::unique_ptr<Card> mac_;
    std::unique_ptr<Card> server_;
    QWidget* hints_ = nullptr;
    QShortcut* returnKey_ = nullptr;
    QShortcut* stopKey_ = nullptr;
    StopConfirmation* sheet_ = nullptr;
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan
