#pragma once

// ThreadSourcesCard: the collapsible card listing the web pages an answer cites, one row per source number.
// It starts open; pressing a row opens its page in the person's browser (http and https pages only; a row
// without an address does nothing). Its rows (ThreadSourceRows) are keyed by the whole record and update in place;
// a record given twice shows once.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "chat/answers/ThreadCardGround.h"
#include "chat/answers/ThreadCardRows.h"
#include "chat/answers/ThreadRow.h"

namespace orvan {

class RowButton;
namespace ui {
class RowStack;
class SymbolView;
class TextView;
}  // namespace ui

class ThreadSourcesCard : public ThreadCardGround {
public:
    using Source = ThreadSource;
    // Opens a page; the outcome is ignored.
    using Opener = std::function<void(const std::string& url)>;

    explicit ThreadSourcesCard(std::vector<Source> sources, Opener opener = {}, QWidget* parent = nullptr);

    void setSources(std::vector<Source> sources);
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    RowButton* headerButton() const { return header_; }
    ui::RowStack* rows() const { return rows_; }
    // "Sources · n"
    static QString headerText(std::size_t count);
    // The default opener: http and https pages in the person's browser, nothing else.
    static void openInBrowser(const std::string& url);

private:
    void applySources(const ui::RowDiff& diff);

    ThreadSourceRows sources_;
    Opener opener_;
    bool open_ = true;
    RowButton* header_;
    ui::SymbolView* chevron_;
    ui::TextView* title_;
    QWidget* body_;
    ui::RowStack* rows_;
    Observable::Subscription watch_;
};

}  // namespace orvan
