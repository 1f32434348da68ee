#pragma once

#include <QPointer>
#include <QString>

#include "ui/design/OrvanIconButton.h"

namespace orvan::ui {

class TextView;

// An "info.circle" icon button whose hover help is the whole explanation and whose click opens it in a
// popover below the button (280 wide, 12 points of padding, wrapping as far as it needs); a second click or
// the popover being dismissed closes it.
class InfoTip : public OrvanIconButton {
public:
    InfoTip(const QString& label, const QString& text, double size, QWidget* parent = nullptr);
    ~InfoTip() override;

    bool isShown() const { return shown_; }
    // The open popover, or nullptr.
    QWidget* popover() const { return popover_; }

    static constexpr double popoverTextWidth = 280;
    static constexpr double popoverPadding = 12;

private:
    void toggle();
    void open();
    void popoverClosed();

    QString text_;
    bool shown_ = false;
    QPointer<QWidget> popover_;
};

}  // namespace orvan::ui
