#pragma once

// The two small views of the Activity page: ActivityRow draws one row of a card (symbol, title and subtitle,
// status tag with an optional progress bar, and its Open, Retry and Stop buttons) as the page model shows it,
// and FilterPill is one of the header's capsule buttons that set the list's filter. Every action goes to the
// page model. Named parts:
// the row "row:<id>" with "title", "subtitle", "status", "progress", "open", "retry", "stop" in it; a pill
// "filter:<value>".

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "base/UUID.h"
#include "ui/design/OrvanButton.h"
#include "windows/activity/ActivityPageModel.h"

class QHBoxLayout;
class QVBoxLayout;

namespace orvan {

namespace ui {
class OrvanTag;
class ShareBar;
class SymbolView;
class TextView;
}  // namespace ui

class ActivityRow : public QWidget {
public:
    static constexpr int kMinHeight = 52;
    static constexpr int kButtonColumn = 120;

    // `select` makes this row the page's selection.
    ActivityRow(ActivityPageModel& model, std::function<void()> select, QWidget* parent = nullptr);

    // Brings the row to `shown`; only the parts that differ are touched.
    void setContent(const ActivityShownRow& shown);
    const ActivityModel::Row& row() const { return shown_.row; }
    bool selected() const { return shown_.selected; }

    // The space the two text columns share at a width: what is left of it after the insets, the symbol, the
    // gaps and the button column.
    static int textSpace(int width);
    int titleColumnWidth() const;
    int statusColumnWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layOutColumns();

    ActivityPageModel& model_;
    std::function<void()> select_;
    ActivityShownRow shown_;
    bool first_ = true;
    ui::SymbolView* symbol_ = nullptr;
    QWidget* texts_ = nullptr;
    ui::TextView* title_ = nullptr;
    ui::TextView* subtitle_ = nullptr;
    QWidget* status_ = nullptr;
    QVBoxLayout* statusColumn_ = nullptr;
    ui::OrvanTag* tag_ = nullptr;
    ui::ShareBar* bar_ = nullptr;
    std::optional<ActivityModel::Section> barSection_;
    ui::OrvanButton* open_ = nullptr;
    ui::OrvanButton* retry_ = nullptr;
    ui::OrvanButton* stop_ = nullptr;
};

class FilterPill : public ui::OrvanPlainButton {
public:
    FilterPill(const std::string& title, bool on, std::function<void()> action, QWidget* parent = nullptr);

    bool on() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLook(QPainter& painter) override;

private:
    QString title_;
    bool on_;
};

}  // namespace orvan
