#pragma once

// ThreadResearchCard: the card of a running deep research: its depth, where it stands among queued, running
// and report, the time it has run against its estimate (ticking once a second on the injected clock), what it
// costs and when, and a control that cancels it. It keeps no state of its own: the creator rebuilds it (or
// calls `setModel`) when the run changes.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Time.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "chat/answers/ThreadRow.h"

namespace orvan {

class RepeatingTimer;
class RowButton;
namespace ui {
class TextView;
}

class ThreadResearchCard : public QWidget {
public:
    using Step = ThreadResearchModel::Step;
    using Model = ThreadResearchModel;

    // One step row as drawn.
    enum class Mark { done, active, none };
    struct Row {
        std::string symbol;
        std::string line;
        Mark mark;
        bool strongLine;    // primary text; else tertiary
        std::string value;  // accessibility: "Now", "Waiting", "Done" or ""
        bool operator==(const Row&) const = default;
    };
    static Row row(const Model& model, int index);
    static std::string elapsedText(double seconds);
    static double progress(double elapsedSeconds, double maxMinutes);
    static std::string noteText(const Model& model);
    static double elapsedSeconds(const Model& model, TimePoint now);

    ThreadResearchCard(Model model, std::function<void()> cancel, Clock& clock, RunLoop& loop,
                       QWidget* parent = nullptr);
    ~ThreadResearchCard() override;

    void setModel(Model model);
    QString elapsedShown() const;
    double progressShown() const { return progress_; }
    RowButton* cancelButton() const { return cancel_; }
    QWidget* rowWidget(int index) const { return rows_[index]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void refresh();

    Model model_;
    std::function<void()> cancel_action_;
    Clock& clock_;
    ui::TextView* title_;
    ui::TextView* elapsed_;
    QWidget* rows_[3];
    QWidget* bar_;
    ui::TextView* note_;
    ui::TextView* footer_;
    RowButton* cancel_;
    double progress_ = 0;
    std::unique_ptr<RepeatingTimer> timer_;
};

}  // namespace orvan
