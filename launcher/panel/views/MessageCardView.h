#pragma once

// The centred card of the launcher's error and gate screens: a symbol on a tinted tile, a title, a message
// and two buttons, "Close" (named "close") and the main button (named "primary"); an address to open by hand,
// when the content has one, stands under the message whole and selectable (named "address").

#include <QWidget>

#include <functional>

#include "launcher/panel/views/PanelScreens.h"

namespace orvan::ui {
class OrvanButton;
class SelectableText;
class TextView;
}  // namespace orvan::ui

namespace orvan {

class CenteredText;

class MessageCardView final : public QWidget {
public:
    MessageCardView(std::function<void()> close, std::function<void()> action, QWidget* parent = nullptr);

    // Shows the content; texts that did not change keep their widgets.
    void setContent(const MessageCardContent& content);
    const MessageCardContent& content() const { return content_; }
    ui::OrvanButton* closeButton() const { return close_; }
    ui::OrvanButton* primaryButton() const { return primary_; }
    QString messageText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MessageCardContent content_;
    QWidget* tile_;
    ui::TextView* title_;
    CenteredText* message_;
    ui::SelectableText* address_;
    ui::OrvanButton* close_;
    ui::OrvanButton* primary_;
};

}  // namespace orvan
