#pragma once

#include <QWidget>

#include "base/Observable.h"

class QLabel;

namespace orvan {

class SignInGateModel;

namespace ui {
class TextView;
}

// The sign-in gate over a whole window's area: the state panel (a status card, a hero or a spinner) in the
// middle of the space above a woven landscape strip, then the footer bar. Re-renders whenever the model
// changes; its buttons carry out the model's actions. Buttons are named after their action ("signIn",
// "cancel", "openAccount", "openApps", "create").
class SignInGateView : public QWidget {
public:
    explicit SignInGateView(SignInGateModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    SignInGateModel& model_;
    QWidget* panel_ = nullptr;
    ui::TextView* footer_ = nullptr;
    Observable::Subscription subscription_;
};

}  // namespace orvan
