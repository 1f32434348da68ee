#pragma once

// The rows of the sidebar's bottom group: the Discover row with the app's update button beside it, and the
// account button.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "windows/views/SidebarServices.h"
#include "windows/views/ViewParts.h"

class QVariantAnimation;

namespace orvan {

class MainNavigation;

namespace ui {
class TextView;
}

// What the update button shows for a badge.
struct UpdateButtonLook {
    enum class Icon { arrow, ring, spinner };
    bool shown = false;
    bool enabled = false;
    Icon icon = Icon::arrow;
    double progress = 0;  // for the ring
    std::string label;    // tooltip and accessible name

    static UpdateButtonLook of(const UpdateBadge& badge);
};

// The update button's click: with the running work's reason stored first, the badge's click is carried out
// by the quiet driver. Nothing when this copy cannot update itself.
void pressUpdate(SidebarUpdates& updates);

// The account name the sidebar shows: the display name (even an empty one), else the e-mail, else "You".
std::string profileName(const std::optional<std::string>& displayName, const std::optional<std::string>& email);
// The first character of the name in upper case; empty for an empty name.
std::string profileInitial(const std::string& name);

// A navigation row's label: the symbol at 13 points in a 16-point frame, the title, on a 30-point high
// rounded rectangle filled while selected. Clicking runs the action.
class SidebarRowButton : public ClickableView {
public:
    SidebarRowButton(std::string_view symbol, const QString& title, std::function<void()> action,
                     QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    bool accessibleSelected() const override { return selected_; }
    // A widget shown at the row's trailing end (the Discover pill).
    void setTrailing(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// The row of a section the sidebar lists: the section's symbol and title, selected while the window shows the
// section; a click shows it. objectName the section's key.
class SectionRow : public SidebarRowButton {
public:
    SectionRow(const WindowSection& section, MainNavigation& navigation, QWidget* parent = nullptr);

private:
    void render();

    WindowSection section_;
    MainNavigation& navigation_;
    Observable::Subscription following_;
};

// The Discover section's row, with the count of new tips, and beside it the update button. objectNames
// "discoverRow", "discover", "newTips", "updateButton".
class DiscoverRow : public QWidget {
public:
    // The pill's text, empty while it is hidden.
    QString newTips() const;
    DiscoverRow(MainNavigation& navigation, SidebarServices services, QWidget* parent = nullptr);
    void render();

private:
    MainNavigation& navigation_;
    SidebarServices services_;
    SectionRow* row_ = nullptr;
    QWidget* pill_ = nullptr;
    QWidget* update_ = nullptr;
    std::vector<Observable::Subscription> subscriptions_;
};

// The account button: the initial in a circle, the name; opens the account settings. objectName
// "profileButton".
class ProfileButton : public ClickableView {
public:
    ProfileButton(const std::string& name, std::function<void()> before, std::function<void()> action,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void click() override;

private:
    std::function<void()> before_;
    std::function<void()> action_;
};

// The round initial of a name: 12-point bold white on the accent fill. objectName "profileInitial".
class ProfileInitial : public QWidget {
public:
    ProfileInitial(const std::string& name, double size, QWidget* parent = nullptr);
    const QString& initial() const { return initial_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initial_;
};

}  // namespace orvan
