#pragma once

// ThreadReportCard: the compact card that stands for a finished deep research report in the thread: "Report · "
// and the report's first heading, then up to three lines of its opening prose without Markdown marks or
// citation markers. `cleanCitations` makes both texts from the report.

#include <string>
#include <string_view>
#include <utility>

#include "chat/answers/ThreadCardGround.h"

namespace orvan {

namespace ui {
class TextView;
}

// The report's (title, summary).
std::pair<std::string, std::string> cleanCitations(std::string_view report);

class ThreadReportCard : public ThreadCardGround {
public:
    ThreadReportCard(const QString& title, const QString& summary, QWidget* parent = nullptr);

    ui::TextView* titleView() const { return title_; }
    ui::TextView* summaryView() const { return summary_; }

private:
    ui::TextView* title_;
    ui::TextView* summary_;
};

}  // namespace orvan
