#pragma once

// The estimates editor: a minute field for each built-in kind, and Cancel and Save, 380 wide on the
// palette's panel colour, over an EstimatesEditorModel.

#include <QWidget>

#include <map>
#include <string>

#include "base/Observable.h"

class QLineEdit;

namespace orvan {

class EstimatesEditorModel;

namespace ui {
class OrvanButton;
}

class EstimatesEditorView final : public QWidget {
public:
    explicit EstimatesEditorView(EstimatesEditorModel& model, QWidget* parent = nullptr);

    // The field of a kind ("minutes-summarize"), for tests.
    QLineEdit* field(const std::string& kind) const;

    static constexpr int kWidth = 380;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    // Hands every edited field to the model, then saves.
    void save();

    EstimatesEditorModel& model_;
    std::map<std::string, QLineEdit*> fields_;
    ui::OrvanButton* saveButton_ = nullptr;
    Observable::Subscription subscription_;
};

}  // namespace orvan
