#pragma once

// ActivityView: the page a main window shows for its `activity` section. A header bar with the title, the
// summary of running, waiting and failing work, the four filter pills and a menu with Refresh; the two cards
// ("On this computer" and "On the server") of the filtered rows, or the illustrated empty state when nothing runs
// at all; a footer that explains Stop and shows the page's keys. The rows are built anew from the activity
// model every second on the injected clock and on every change of what they read, and updated in place (a
// kept row keeps its widget); hidden, the page draws nothing and does not hold the model's look. Rows are
// selected by click or the arrow keys, opened with Return and stopped with the key map's stop key; a stop of
// server work opens the confirmation sheet in the window that asked.
// Named parts: "summary", "filter:<value>", "more", "emptyState", "macCard", "serverCard", "macEmpty",
// "serverEmpty", rows "row:<id>", "footer", "stopConfirmation".

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/TaskScope.h"
#include "windows/activity/ActivityModel.h"

class QShortcut;
class QScrollArea;

namespace orvan {

class Clock;
class OrvanKeyMap;
class RepeatingTimer;
class RunLoop;
class StopConfirmation;
class FilterPill;

namespace ui {
class RowStack;
class TextView;
}  // namespace ui

class ActivityView : public QWidget {
public:
    struct Services {
        ActivityModel& model;
        RunLoop& loop;
        Clock& clock;
        // The main window that shows the page: its stops and its confirmation.
        UUID window;
        // The in-window keys (the footer's hints and the stop key); none: the defaults.
        OrvanKeyMap* keys = nullptr;
        // What else the rows read: the page is drawn again when one of these changes.
        std::vector<Observable*> redrawOn = {};
    };

    explicit ActivityView(Services services, QWidget* parent = nullptr);
    ~ActivityView() override;

    const std::optional<std::string>& selected() const { return selected_; }
    void select(std::optional<std::string> id);
    // The keys behind the page, as the page's hidden buttons run them.
    void moveSelection(int by);
    void openSelected();
    void stopSelected();
    bool canOpenSelected() const;
    bool canStopSelected() const;
    StopConfirmation* sheet() const { return sheet_; }
    // Draws the page for the current time.
    void render();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Card;
    struct Shown {
        ActivityModel::Row row;
        bool selected = false;
        bool operator==(const Shown&) const = default;
    };

    QWidget* makeCard(Card& card, const char* name, const char* title, const char* subtitle, QWidget* parent);
    void applyCard(Card& card, std::vector<Shown> rows);
    void bindStopKey();
    void syncSheet();

    Services services_;
    std::optional<std::string> selected_;
    std::vector<ActivityModel::Row> visible_;  // as last drawn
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
    std::unique_ptr<RepeatingTimer> timeline_;
    ActivityModel::Look look_;  // held while the page is shown
    std::vector<Observable::Subscription> subscriptions_;
    std::optional<TaskHandle<void>> appearing_;  // the refresh of the page's appearance
    TaskScope tasks_;                            // last: the refresh runs while the page lives
};

}  // namespace orvan
