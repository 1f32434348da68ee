/*
 * `set` flips the flag and builds or closes the popover; `request` goes through it and then
 * reports. A popover dismissed from elsewhere comes back through the callback given to it, as
 * `request(false)`.
 */
#include "chat/answers/BoundPopover.h"

#include "ui/design/Popover.h"

namespace orvan {

BoundPopover::BoundPopover(QWidget* anchor, std::function<QWidget*()> content, std::function<void(bool)> changed)
    : anchor_(anchor), content_(std::move(content)), changed_(std::move(changed)) {}

// The flag goes down before the close, so a callback run during it returns before it touches a
// member.
BoundPopover::~BoundPopover() {
    *alive_ = false;
    dismiss();
}

void BoundPopover::set(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (shown_) present();
    else dismiss();
}

void BoundPopover::request(bool shown) {
    if (shown == shown_) return;
    set(shown);
    if (changed_) changed_(shown_);
}

void BoundPopover::present() {
    QWidget* content = content_ ? content_() : nullptr;
    if (!content) content = new QWidget;
    popover_ = new ui::Popover(anchor_, content, [this, alive = std::weak_ptr<bool>(alive_)] {
        const auto still = alive.lock();
        if (!still || !*still) return;
        popover_ = nullptr;
        // After `set(false)` the flag is already down, so the owner's own close is not reported
        // back.
        if (shown_) request(false);
    });
    popover_->present();
}

void BoundPopover::dismiss() {
    if (!popover_) return;
    ui::Popover* popover = popover_;
    popover_ = nullptr;
    popover->close();
}

}  // namespace orvan
