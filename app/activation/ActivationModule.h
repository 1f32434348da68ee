#pragma once

// Bringing the app to the front: the window the person met last (the last of the app's windows shown or made
// active) is raised and the desktop asked to activate it, with the proof of the person's action that came
// with the latest hand-over from a later start. The window is chosen once the work at hand is done, so that a
// link that opens a window brings that window forward. Main loop only.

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
    // The window the person met last, if it is still shown.
    QWidget* frontWindow() const;

private:
    struct Tracker;
    void activateNow();

    RunLoop& loop_;
    ui::WindowActivation& activation_;
    std::unique_ptr<Tracker> tracker_;
    std::optional<ui::ActivationRequest> request_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool scheduled_ = false;
};

}  // namespace orvan
