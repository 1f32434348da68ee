#pragma once

// The emoji and symbol picker as the launcher shows it: the search row, the lines of character tiles with
// their section headers and More tiles (one CharacterGridView in a scroll area), and a footer that says what
// Return and Ctrl+C will do. Everything shown comes from CharacterPickerModel. Main thread only.

#include <QWidget>

#include <optional>
#include <string>

#include "base/Observable.h"
#include "launcher/foundation/characters/CharacterRecords.h"

class QMenu;
class QScrollArea;

namespace orvan {

namespace ui {
class OrvanIconButton;
class TextField;
}  // namespace ui

class CharacterGridView;
class CharacterPickerModel;
class ToolHost;
class ToolLabel;

class CharacterPickerView final : public QWidget {
public:
    CharacterPickerView(CharacterPickerModel& model, ToolHost& host, QWidget* parent = nullptr);
    ~CharacterPickerView() override;

    // The variant menu of a tile (opened by a hold, the context menu or its accessibility action); none when
    // the family has fewer than two members. A choice is inserted on the next turn of the main loop, unless
    // the launcher has moved on by then.
    QMenu* makeVariantMenu(std::int64_t reference, const std::string& shownGlyph, QWidget* parent);

    static constexpr double holdSeconds = 0.45;
    static constexpr double holdSlop = 12;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshFooter();
    void focusSearchSoon();
    void measureColumns();

    CharacterPickerModel& model_;
    ToolHost& host_;
    ui::TextField* search_ = nullptr;
    ui::OrvanIconButton* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* spinner_ = nullptr;
    ToolLabel* error_ = nullptr;
    ToolLabel* noMatches_ = nullptr;
    CharacterGridView* grid_ = nullptr;
    QWidget* footer_ = nullptr;
    ToolLabel* navigationHint_ = nullptr;
    std::string footerKey_;
    std::optional<std::string> shownQuery_;
    std::optional<std::string> scrolledTo_;
    Observable::Subscription modelChanged_;
    Observable::Subscription sessionTick_;
};

}  // namespace orvan
