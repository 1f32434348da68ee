#pragma once

// BoundPopover: a popover under an anchor whose shown flag belongs to the owner. The owner sets it (`set`,
// without being told back); the anchor's press shows it (`request`); a dismissal (a click elsewhere, Escape)
// clears it. Every change that does not come from the owner is reported through `changed`.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/design/Popover.h"

namespace orvan {

class BoundPopover {
public:
    // `content` builds the popover's content each time it shows.
    BoundPopover(QWidget* anchor, std::function<QWidget*()> content, std::function<void(bool)> changed);
    ~BoundPopover();
    BoundPopover(const BoundPopover&) = delete;
    BoundPopover& operator=(const BoundPopover&) = delete;

    bool shown() const { return shown_; }
    void set(bool shown);
    void request(bool shown);
    // The open popover, or nullptr.
    ui::Popover* popover() const { return popover_; }

private:
    void present();
    void dismiss();

    QWidget* anchor_;
    std::function<QWidget*()> content_;
    std::function<void(bool)> changed_;
    bool shown_ = false;
    QPointer<ui::Popover> popover_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvan
