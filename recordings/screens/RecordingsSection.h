#pragma once

// The recordings section of a main window: one page by the window's router (the home list, the live recorder
// while a capture runs, or one recording's page) and at most one dialog over it, on a scrim that closes it.
// A local file dropped anywhere on it goes to the import dialog; it carries the record, import and Escape
// keys; and when the running capture ends it leaves the recorder page for the home list.
//
// objectNames: "recordingsSection", "page", "scrim", "dialog"; the shown page's own names.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/screens/RecordingsScreens.h"

class QShortcut;

namespace orvan {

class RecordingsSection : public QWidget {
public:
    RecordingsSection(RecordingsScreens& screens, MainNavigation& navigation, QWidget* parent = nullptr);
    ~RecordingsSection() override;

    QWidget* page() const { return page_; }
    QWidget* dialog() const { return dialog_; }

    // Hands a dropped local file to the import dialog; false when it is no local file.
    bool takeDrop(const std::vector<std::string>& urls);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What page the router and the controller ask for now: kind, recording, whether a capture runs.
    struct Shown {
        MainNavigation::Page page;
        std::optional<UUID> active;
        bool operator==(const Shown&) const = default;
    };
    void follow();
    void showPage();
    void showOverlay();
    QWidget* makeDialog(const MainNavigation::Overlay& overlay);

    RecordingsScreens& screens_;
    MainNavigation& navigation_;
    std::optional<Shown> shown_;
    std::optional<MainNavigation::Overlay> overlay_;
    std::optional<UUID> lastActive_;
    QWidget* page_ = nullptr;
    QWidget* scrim_ = nullptr;
    QWidget* dialog_ = nullptr;
    QPointer<QWidget> opener_;  // what had the focus as the dialogs began
    QShortcut* escape_ = nullptr;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
