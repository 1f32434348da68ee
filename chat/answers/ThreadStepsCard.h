#pragma once

// ThreadStepsCard: the searches and page reads of a running turn, oldest first: the last step is under way (a
// pulsing dot), the earlier ones ticked; a page read ("Reading …") shows a document, anything else a
// magnifying glass. Its rows (ThreadStepRows) are keyed by position and update in place, so appending a step
// moves the pulse.

#include <string>
#include <vector>

#include "base/Observable.h"
#include "chat/answers/ThreadCardGround.h"
#include "chat/answers/ThreadCardRows.h"

namespace orvan {

namespace ui {
class RowStack;
}

class ThreadStepsCard : public ThreadCardGround {
public:
    explicit ThreadStepsCard(std::vector<std::string> steps, QWidget* parent = nullptr);

    void setSteps(std::vector<std::string> steps);
    ui::RowStack* rows() const { return rows_; }

    // The kind icon of a step: "doc.text" when its text begins with "Reading" (case-sensitive), else
    // "magnifyingglass".
    static const char* kindSymbol(const std::string& step);
    static constexpr const char* note =
        "Every search and page is a line in your usage. Nothing is sent that you did not type.";

private:
    void applySteps(const ui::RowDiff& diff);

    ThreadStepRows steps_;
    ui::RowStack* rows_;
    Observable::Subscription watch_;
};

// ThreadFooter: the clear 38-point strip with a hairline along its top that ends the chat window's column.
class ThreadFooter : public QWidget {
public:
    explicit ThreadFooter(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan
