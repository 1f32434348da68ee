#pragma once

// Bringing the app to the front: the window a link's route brought forward, else the window the person met last
// (the last of the app's windows shown or made active), is raised and the desktop asked to activate it, with the
// proof of the person's action that came with the latest hand-over from a later start. The activation is made
// once the work at hand is done (a window just made is mapped by then). Main loop only.

#include <functional>
#include <memory>
#include <optional>

#include "app/launch/LaunchServices.h"
#include "ui/qt/WindowActivation.h"

class QWidget;

namespace orvan {

class RunLoop;

class ActivationModule final : public AppActivator {
public:
    struct Options {
        RunLoop& loop;
        ui::WindowActivation& activation;  // the desktop's
    };

    explicit ActivationModule(Options options);
    ~ActivationModule() override;
    ActivationModule(const ActivationModule&) = delete;
    ActivationModule& operator=(const ActivationModule&) = delete;

    // An activation asked for and not made yet is not made.
    void windDown();

    // A later start handed this over; the next activation uses it, once.
    void handedOver(ui::ActivationRequest request);
    void activateApp() override;
    // Runs `bringForward` (a link's route), then brings the app to the front with the window it showed or raised
    // last: what the route chose stays in front. Without one, as activateApp().
    void activateWhat(const std::function<void()>& bringForward);
    // The window the person met last, if it is still shown.
    QWidget* frontWindow() const;

private:
    struct Tracker;
    void schedule();
    void activateNow();

    RunLoop& loop_;
    ui::WindowActivation& activation_;
    std::unique_ptr<Tracker> tracker_;
    std::optional<ui::ActivationRequest> request_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool scheduled_ = false;
};

}  // namespace orvan
