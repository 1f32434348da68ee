#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "base/Observable.h"

namespace orvan {

class PermissionsWindowModel;
class UserDefaults;

// The permissions window's content: a header, the two sections as cards with their rows, and a footer with
// "Done" (Return). Re-renders whenever the model changes.
class PermissionsWindowView : public QWidget {
public:
    struct Texts {
        static constexpr const char* windowTitle = "Permissions";
        static constexpr const char* titleMoved = "Allow Orvan again";
        static constexpr const char* title = "Allow Orvan";
        static constexpr const char* subtitleMoved =
            "Orvan has a new identity on this computer, so your desktop is asked again. Two steps.";
        static constexpr const char* subtitle = "What Orvan reads and records, checked once. Two steps.";
        static constexpr const char* workTitle = "1 \u00b7 To work";
        static constexpr const char* workSubtitle = "The launcher reads your selection and puts answers back.";
        static constexpr const char* recordTitle = "2 \u00b7 To record";
        static constexpr const char* recordSubtitle = "Your voice, and the meeting\u2019s sound from other apps.";
        static constexpr const char* allowed = "Allowed";
        static constexpr const char* notYet = "Not yet";
        static constexpr const char* waiting = "Waiting for your desktop\u2026";
        static constexpr const char* allow = "Allow";
        static constexpr const char* done = "Done";
        static constexpr const char* footer =
            "Browsers and mail apps are asked the first time Orvan reads them. They\u2019re in Settings, under "
            "Integrations.";
    };

    PermissionsWindowView(PermissionsWindowModel& model, std::function<void()> done, QWidget* parent = nullptr);

    // As a window: takes the height its content needs at its width.
    void fitHeight();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    PermissionsWindowModel& model_;
    std::function<void()> done_;
    QWidget* sections_ = nullptr;
    Observable::Subscription subscription_;
};

// The one permissions window: opened by the identity move's follow-up, answered when closed other than by
// quitting.
class PermissionsWindow {
public:
    // `makeModel` builds the window's model when it opens.
    PermissionsWindow(UserDefaults& defaults, std::function<std::unique_ptr<PermissionsWindowModel>()> makeModel);
    ~PermissionsWindow();

    bool isShown() const { return window_ != nullptr; }
    QWidget* window() const { return window_; }
    // Opens the window unless one is open.
    void show();
    // The "Done" action: closes the window, which records the answer.
    void close();
    // The app is quitting: a window closed from now on is not an answer.
    void setTerminating() { terminating_ = true; }

private:
    void closed();

    UserDefaults& defaults_;
    std::function<std::unique_ptr<PermissionsWindowModel>()> makeModel_;
    std::unique_ptr<PermissionsWindowModel> model_;
    // Refreshes the open window's model when the app becomes active.
    std::unique_ptr<QObject> activation_;
    QWidget* window_ = nullptr;
    bool terminating_ = false;
};

}  // namespace orvan
