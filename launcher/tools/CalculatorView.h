#pragma once

// The calculator as the launcher shows it: the expression field, the live preview of the result or the
// calculator's message, a keypad of 50 keys, the history column (hidden until asked for) and a footer with
// Copy and Insert. Everything it shows comes from CalculatorModel; clicks and edits go back to it. Main
// thread only.

#include <QString>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "base/Observable.h"

class QGridLayout;

namespace orvan {

namespace ui {
class RowStack;
class TextField;
struct RowDiff;
}  // namespace ui

class CalculatorModel;
class ToolHost;
class ToolLabel;
class ToolTextButton;

class CalculatorKey;

class CalculatorView final : public QWidget {
public:
    // The keypad's labels, 5 rows of 10, for the model's switches and the locale's decimal separator.
    static std::array<std::array<std::string, 10>, 5> keyRows(bool second, bool degrees, const std::string& decimal);

    CalculatorView(CalculatorModel& model, ToolHost& host, QWidget* parent = nullptr);
    ~CalculatorView() override;

    bool historyShown() const { return historyShown_; }
    void setHistoryShown(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshHistory();
    void applyHistory(const ui::RowDiff& diff);
    void focusField();

    CalculatorModel& model_;
    std::string decimal_;
    bool historyShown_ = false;
    bool historyBuilt_ = false;  // its rows, built the first time it shows
    QWidget* historyColumn_ = nullptr;
    ToolTextButton* clearHistory_ = nullptr;
    QWidget* historyEmpty_ = nullptr;
    QWidget* historyScroll_ = nullptr;
    ui::RowStack* historyRows_ = nullptr;
    ToolLabel* angle_ = nullptr;
    ui::TextField* field_ = nullptr;
    ToolLabel* preview_ = nullptr;
    std::vector<CalculatorKey*> keys_;
    ToolTextButton* copy_ = nullptr;
    ToolTextButton* insert_ = nullptr;
    Observable::Subscription historyChanged_;
    Observable::Subscription modelChanged_;
    Observable::Subscription sessionTick_;
};

}  // namespace orvan
