#pragma once

// Small pieces the Actions pane and the action editor share: section labels, the select (a button that opens
// a menu of choices), the field frame colours, and the pills. Views only.

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "launcher/actions/ActionEditorModel.h"
#include "ui/design/OrvanButton.h"

class QBoxLayout;

namespace orvan::actions_view {

// A 12-point label in secondary text over its control, 5 points apart.
QWidget* labelled(const QString& label, QWidget* control, const char* labelName = nullptr);

// A select: its label on a secondary button; a press opens a menu of the choices (an empty `choose` draws a
// separator), made when it opens.
class Select final : public ui::OrvanButton {
public:
    using Choices = std::function<std::vector<ActionEditorModel::Choice>()>;
    Select(Choices choices, double minWidth, QWidget* parent = nullptr);
    void setLabel(const QString& label);

private:
    Choices choices_;
};

// A row of choices of which one is chosen (pills, segments): the chosen one primary, the others quiet.
class ChoiceRow final : public QWidget {
public:
    ChoiceRow(std::vector<std::pair<std::string, std::string>> options, std::function<void(const std::string&)> choose,
              double height, double fontSize, QWidget* parent = nullptr);
    void setChosen(const std::string& id);

private:
    std::vector<std::pair<std::string, ui::OrvanButton*>> buttons_;
    double height_;
    double fontSize_;
};

// A borderless field of 13-point text (monospaced for codes), 32 points high in its frame.
QWidget* oneLineField(QWidget* lineEdit, bool monospaced = false);

}  // namespace orvan::actions_view
