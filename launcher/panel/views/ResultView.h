#pragma once

// The launcher's result screen: the action that produced the answer, whether it is still coming, finished or
// cut off, the answer itself (formatted, growing while it streams), and the bar that inserts, replaces or
// copies it, or retries it with another model. It reads everything from the launcher state and acts only
// through the state's operations.

#include <QComboBox>
#include <QWidget>

#include <functional>

#include "launcher/panel/views/PanelScreens.h"
#include "ui/design/OrvanButton.h"

class QScrollArea;
class QShortcut;

namespace orvan::ui {
class SymbolView;
class TextView;
}  // namespace orvan::ui

namespace orvan {

class AnswerTextView;
class LauncherPinButton;
class OrvanKeyMap;

// A footer button: its key caps, then its title.
class CapsButton final : public ui::OrvanPlainButton {
public:
    CapsButton(std::vector<std::string> caps, std::string title, QWidget* parent = nullptr);
    void setTitle(const std::string& title);
    QString title() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    ui::TextView* title_;
};

// The pop-up of models a retry may use. Choosing one writes the state's retry model and nothing else.
class RetryModelPicker final : public QComboBox {
public:
    RetryModelPicker(AppState& state, QWidget* parent = nullptr);
    void render();
    const RetryPicker& shown() const { return shown_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();

    AppState& state_;
    RetryPicker shown_;
    bool rendering_ = false;
    bool applying_ = false;
};

class ResultView final : public QWidget {
public:
    ResultView(AppState& state, OrvanKeyMap& keys, QWidget* parent = nullptr);
    ~ResultView() override;

    // Brings the screen to the state; unchanged parts keep their widgets.
    void render();

    const ResultLook& look() const { return look_; }
    CapsButton* insertButton() const { return insert_; }
    CapsButton* replaceButton() const { return replace_; }
    CapsButton* copyButton() const { return copy_; }
    CapsButton* retryButton() const { return retry_; }
    RetryModelPicker* picker() const { return picker_; }
    ui::OrvanPlainButton* backButton() const { return back_; }
    QPushButton* continueButton() const { return continue_; }
    AnswerTextView* answer() const { return answer_; }
    QWidget* thinkingRow() const { return thinking_; }
    ui::TextView* statusTitle() const { return statusTitle_; }
    ui::TextView* modelLabel() const { return model_; }
    ui::TextView* notice() const { return notice_; }

private:
    void renderHeader();
    void bindShortcuts();

    AppState& state_;
    OrvanKeyMap& keys_;
    ResultLook look_;
    bool rendered_ = false;
    ui::OrvanPlainButton* back_;
    QWidget* actionTile_;
    ui::TextView* actionTitle_;
    LauncherPinButton* pin_;
    ui::SymbolView* statusSymbol_;
    ui::TextView* statusTitle_;
    ui::TextView* model_;
    QScrollArea* body_;
    QWidget* thinking_;
    QWidget* cutOff_;
    ui::TextView* notice_;
    QPushButton* continue_;
    AnswerTextView* answer_;
    CapsButton* insert_;
    CapsButton* replace_;
    CapsButton* copy_;
    RetryModelPicker* picker_;
    CapsButton* retry_;
    std::vector<QShortcut*> shortcuts_;
    AppConfig::AppShortcuts boundShortcuts_;
    bool shortcutsBound_ = false;
};

}  // namespace orvan
