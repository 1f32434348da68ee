#pragma once

// The launcher's error screen: "Request failed" with the error, the recovery button and "Close", and
// "View partial reply" when part of an answer arrived.

#include <QWidget>

#include <functional>

class QPushButton;

namespace orvan {

class AppState;
class MessageCardView;

class ErrorView final : public QWidget {
public:
    // `close` hides the panel.
    ErrorView(AppState& state, std::function<void()> close, QWidget* parent = nullptr);

    void render();
    MessageCardView* card() const { return card_; }
    QPushButton* partialButton() const { return partial_; }

private:
    AppState& state_;
    MessageCardView* card_;
    QPushButton* partial_;
};

}  // namespace orvan
