#pragma once

// The share panel: the public link (create, copy, turn off), the translations it shows and the transcript to copy or
// download in the chosen format. Re-renders when its model changes.

#include <QWidget>

#include <vector>

#include "base/Observable.h"

namespace orvan::ui {
class SymbolView;
class TextView;
class OrvanButton;
class OrvanSegments;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;
class ShareRecordingModel;

class ShareRecordingPanel : public QWidget {
public:
    // As wide as it is made where the room allows, narrower over a narrow section (its rows wrap), never
    // narrower than kMinWidth.
    static constexpr int kWidth = 600;
    static constexpr int kMinWidth = 360;
    // The width it takes over a section `room` wide, keeping clear of its edges.
    static int widthIn(int room);

    ShareRecordingPanel(ShareRecordingModel& model, const CopyTable* copy, QWidget* parent = nullptr);
    void render();
    ui::OrvanButton* createButton() const { return create_; }
    ui::OrvanButton* copyButton() const { return copy_; }
    ui::TextView* errorView() const { return error_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShareRecordingModel& model_;
    const CopyTable* table_;
    ui::SymbolView* statusSymbol_;
    ui::TextView* statusTitle_;
    ui::TextView* statusText_;
    QWidget* linkOnRow_;
    QWidget* linkOffRow_;
    ui::OrvanButton* create_;
    ui::TextView* caption_;
    QWidget* translations_;
    ui::OrvanSegments* format_;
    ui::TextView* readingText_;
    ui::OrvanButton* copy_;
    ui::OrvanButton* download_;
    QWidget* exporting_ = nullptr;  // Copy or Download, whichever began the export running
    ui::TextView* error_;
    std::vector<QWidget*> checks_;
    Observable::Subscription changed_;
};

}  // namespace orvan
