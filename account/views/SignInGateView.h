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

    // A hero is at most this wide, and narrower when the view is.
    static constexpr int kHeroWidth = 520;
    static constexpr int kMinimumHeroWidth = 240;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    int heroWidth() const;

    SignInGateModel& model_;
    QWidget* panel_ = nullptr;
    ui::TextView* footer_ = nullptr;
    int heroBuiltFor_ = 0;  // the width the hero shown was laid out for; 0 without a hero
    Observable::Subscription subscription_;
};

}  // namespace orvan
