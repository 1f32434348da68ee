#pragma once

// The clickable rows of the recording dialogs (the offline recordings section's). For the views' own sources
// only.

#include <QWidget>

#include <functional>

namespace orvan {

// A row that runs `action` when clicked anywhere outside its own buttons.
class ClickableRow : public QWidget {
public:
    explicit ClickableRow(std::function<void()> action);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> action_;
};

}  // namespace orvan
