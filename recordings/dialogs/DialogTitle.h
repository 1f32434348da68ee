#pragma once

// The title row of the import and translate dialogs: title, wrapping subtitle and close control. It keeps no state:
// the dialog gives what it shows and what the close control does.

#include <QWidget>

#include <functional>

namespace orvan::ui {
class TextView;
class OrvanIconButton;
}  // namespace orvan::ui

namespace orvan {

class DialogTitle : public QWidget {
public:
    DialogTitle(const QString& title, const QString& subtitle, std::function<void()> close, QWidget* parent = nullptr);

    ui::TextView* titleView() const { return title_; }
    ui::TextView* subtitleView() const { return subtitle_; }
    ui::OrvanIconButton* closeButton() const { return close_; }

private:
    ui::TextView* title_;
    ui::TextView* subtitle_;
    ui::OrvanIconButton* close_;
};

}  // namespace orvan
