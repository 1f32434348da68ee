#pragma once

// The action editor's widget: renders an ActionEditorModel (its header, owner notice, the field rows, the
// problem banner and the footer) and forwards the person's edits and presses to it. Element names: "name",
// "description", "model", "input", "instructions", "shape", "code", "shortcut", "clearShortcut", "autoRun",
// "problem", "saveMine", "reload", "team", "duplicate", "reset", "delete", "cancel", "save".

#include <QWidget>

#include <memory>

#include "base/Observable.h"

namespace orvan {

class ActionEditorModel;

class ActionEditorView final : public QWidget {
public:
    // Takes the model: the editor lives as long as its view.
    explicit ActionEditorView(std::unique_ptr<ActionEditorModel> model, QWidget* parent = nullptr);
    ~ActionEditorView() override;

    ActionEditorModel& model() { return *model_; }

protected:
    // The panel colour behind the editor, as in the settings window.
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    struct Parts;
    std::unique_ptr<ActionEditorModel> model_;
    std::unique_ptr<Parts> parts_;
    Observable::Subscription subscription_;
};

}  // namespace orvan
