#pragma once

// The small views the launcher's chat tab is built from: the row of a recent chat or a "Start with" offer, the
// tool tiles of the composer (search, deep research), a bar of key hints with each hint one accessible
// element, the problem line (the chat's error or a failed insert) and a band with hairlines along its edges.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chat/answers/RowButton.h"
#include "launcher/chat/LauncherChatTexts.h"

class QHBoxLayout;

namespace orvan {

class InsertFailedBanner;

namespace ui {
class Kbd;
class SymbolView;
class TextView;
}  // namespace ui

// A row of the recent chats' column: an icon tile, the title over an optional subtitle, the time, and while
// selected an accent ground with a "⏎" key cap. objectName given by the caller.
class LauncherChatRow : public RowButton {
public:
    struct Content {
        std::string symbol;
        std::string title;
        std::optional<std::string> subtitle;
        std::optional<std::string> time;
        bool selected = false;
        double height = 56;
        bool strong = true;
        bool operator==(const Content&) const = default;
    };

    LauncherChatRow(Content content, std::function<void()> action, QWidget* parent = nullptr);
    void setContent(const Content& content);
    const Content& content() const { return content_; }

    // Below this width the row leaves out its time and key cap so that the title keeps its room.
    static constexpr int compactWidth = 240;

protected:
    void paintLook(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailing();
    class Tile;
    Content content_;
    bool applied_ = false;
    Tile* tile_;
    ui::TextView* title_;
    ui::TextView* subtitle_;
    ui::TextView* time_;
    ui::Kbd* enter_;
};

// A 28-point square toggle of the composer's tool row: the symbol in the secondary text colour, or in the
// accent colour over an accent tint inside an accent border while on.
class ToolTile : public RowButton {
public:
    ToolTile(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }

protected:
    void paintLook(QPainter& painter) override;

private:
    ui::SymbolView* symbol_;
    bool on_ = false;
};

// One key hint: its keys as a key cap and its label; one accessible element (the label, with the keys as its
// description).
QWidget* keyHint(const launcherchat::KeyHint& hint, QWidget* parent);
// Makes a hint's children silent and the hint one static text element.
void accessibleKeyHint(QWidget* hint, const QString& label, const QString& keys);

// A row of key hints that rebuilds only when the hints change. Hints that do not fit whole in the row's width
// are left out from the end, never squeezed.
class KeyHintRow : public QWidget {
public:
    explicit KeyHintRow(QWidget* parent = nullptr);
    void setHints(const std::vector<launcherchat::KeyHint>& hints);
    const std::vector<launcherchat::KeyHint>& hints() const { return hints_; }
    // How many hints show at the current width.
    int shownCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    std::vector<QWidget*> items_;
    std::vector<launcherchat::KeyHint> hints_;
};

// A band with the launcher's hairlines along the chosen edges, beneath its content.
class HairlineBand : public QWidget {
public:
    enum Edge { top = 1, bottom = 2, leading = 4 };
    explicit HairlineBand(int edges, QWidget* parent = nullptr);
};

// The chat's error (amber, selectable, with a dismiss button) or, without one, the insert-failed banner; empty
// otherwise. objectNames "problemText", "dismissProblem", "insertFailed".
class LauncherProblemLine : public QWidget {
public:
    struct State {
        std::optional<std::string> error;
        // The platform refusal behind the error when signing in (again) cures it.
        std::optional<std::string> refusal;
        std::optional<std::string> insertFailure;
        bool needsAccessibility = false;
        bool operator==(const State&) const = default;
    };
    struct Actions {
        std::function<void()> dismiss;
        std::function<void()> openSettings;
        std::function<void()> copy;
        // The sign-in prompt for a refusal (none: no prompt).
        std::function<QWidget*(const std::string& refusal, QWidget* parent)> signInAction;
    };
    explicit LauncherProblemLine(Actions actions, QWidget* parent = nullptr);
    void setState(const State& state);
    const State& state() const { return state_; }

private:
    Actions actions_;
    State state_;
    QWidget* shown_ = nullptr;
};

}  // namespace orvan
