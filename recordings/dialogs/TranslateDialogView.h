#pragma once

// The translate dialog's content in the shared frame: the language menu, the scope of the request, "make default" and
// the failure of the last request. Re-renders when its model changes.

#include <QWidget>

#include "base/Observable.h"

namespace orvan::ui {
class TextView;
class OrvanButton;
class OrvanSwitch;
class OrvanSelect;
}  // namespace orvan::ui

namespace orvan {

class TranslateDialogModel;

class TranslateDialogView : public QWidget {
public:
    explicit TranslateDialogView(TranslateDialogModel& model, QWidget* parent = nullptr);
    void render();
    ui::OrvanButton* translateButton() const { return translate_; }
    ui::TextView* scopeView() const { return scope_; }
    ui::TextView* errorView() const { return error_; }

private:
    TranslateDialogModel& model_;
    ui::OrvanSelect* menu_;
    ui::TextView* scope_;
    ui::TextView* makeDefaultTitle_;
    ui::OrvanSwitch* makeDefault_;
    ui::TextView* error_;
    ui::OrvanButton* translate_;
    Observable::Subscription changed_;
};

}  // namespace orvan
