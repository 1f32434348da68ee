/*
 * Stacks a message card over a button that leads to the partial answer, both filled from the
 * launcher state. Nothing here observes the state: render() runs once at construction and has to
 * be called again when the error, the recovery or the result changes.
 */
#include "launcher/panel/views/ErrorView.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "launcher/panel/AppState.h"
#include "launcher/panel/views/MessageCardView.h"
#include "ui/design/OrvanButton.h"

namespace orvan {

ErrorView::ErrorView(AppState& state, std::function<void()> close, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("errorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The card is a child of this view, so the captured `this` outlives it.
    card_ = new MessageCardView(
        std::move(close), [this] { state_.performRecovery(); }, this);
    column->addWidget(card_, 1);
    partial_ = new ui::OrvanButton(QString::fromUtf8(PanelTexts::viewPartialReply.data(),
                                                     static_cast<qsizetype>(PanelTexts::viewPartialReply.size())),
                                   OrvanButtonStyle{}, this);
    partial_->setObjectName(QStringLiteral("viewPartialReply"));
    // The error, its recovery and the partial answer stay: the result view shows them with the error mark.
    connect(partial_, &QPushButton::clicked, this, [this] { state_.setMode(AppState::Mode::result); });
    column->addWidget(partial_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    // Comes last because render() uses both card_ and partial_.
    render();
}

void ErrorView::render() {
    card_->setContent(errorCard(state_.errorText(), state_.recoveryTitle()));
    // With an empty result there is nothing to view, so the button is hidden.
    partial_->setVisible(!state_.result().empty());
}

}  // namespace orvan
