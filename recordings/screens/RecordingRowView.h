#pragma once

// One row of the recordings list: the avatar (RecordingAvatar.h), the title over the subtitle, the state tag and
// the date, on a rounded plate while it is previewed. Clicks and the context menu's items are the home list's.
//
// objectNames: "row:<id>", "rowTitle", "stateTag", "rowDate".

#include <QWidget>

#include <functional>

#include "recordings/screens/RecordingsHomeScreenModel.h"

class QHBoxLayout;
class QMenu;

namespace orvan {

class RecordingAvatar;

namespace ui {
class OrvanTag;
class TextView;
}  // namespace ui

// One row: avatar, title over subtitle, state tag, date. Clicks are the home list's.
class RecordingRowView : public QWidget {
public:
    using Content = HomeRow;
    RecordingRowView(Content content, std::function<void(bool twice)> clicked, std::function<void(QMenu&)> fillMenu,
                     QWidget* parent = nullptr);
    void setContent(Content content);
    const Content& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTag();

    Content content_;
    std::function<void(bool)> clicked_;
    std::function<void(QMenu&)> fillMenu_;
    RecordingAvatar* avatar_;
    ui::TextView* title_;
    ui::TextView* subtitle_;
    ui::TextView* date_;
    ui::OrvanTag* tag_ = nullptr;
    QHBoxLayout* row_;
};

}  // namespace orvan
