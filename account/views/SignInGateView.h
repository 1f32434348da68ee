#pragma once

#include <QWidget>

#include <memory>

#include "base/Observable.h"

namespace orvan {

class SignInGateModel;

namespace ui {
class TextView;
}

// The sign-in gate over a whole window's area: the state panel (a status card, a hero or a spinner) in the
// middle of the space above a woven landscape strip, then the footer bar. Follows the model: a change within
// one kind of panel updates its texts and buttons in place (focus and hover stay); another kind of panel
// replaces it. Its buttons carry out the model's actions. Buttons are named after their action ("signIn",
// "cancel", "openAccount", "openApps", "create"); a focused button takes Return too.
class SignInGateView : public QWidget {
public:
    explicit SignInGateView(SignInGateModel& model, QWidget* parent = nullptr);
    ~SignInGateView() override;

    // A hero is at most this wide, and narrower when the view is.
    static constexpr int kHeroWidth = 520;
    static constexpr int kMinimumHeroWidth = 240;

    struct Shown;  // the panel shown now and its parts

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Return or Enter that no button took presses the panel's first enabled primary button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    int heroWidth() const;

    SignInGateModel& model_;
    QWidget* panel_ = nullptr;
    ui::TextView* footer_ = nullptr;
    std::unique_ptr<Shown> shown_;
    Observable::Subscription subscription_;
};

}  // namespace orvan
