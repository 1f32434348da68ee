#pragma once

#include <QWidget>

#include <functional>

#include "launcher/foundation/TextSnippet.h"

namespace orvan {

class SnippetService;

namespace ui {
class OrvanButton;
class OrvanSwitch;
class TextArea;
class TextField;
class TextView;
}  // namespace ui

// The sheet that makes, changes or deletes one snippet: a working copy, saved only by Save. `done` runs when the
// sheet closes by any means; the pane lets go of it then (later, not inside the handler that closed it).
class SnippetEditor final : public QWidget {
public:
    SnippetEditor(SnippetService& service, TextSnippet snippet, std::function<void()> done, QWidget* over);

    const TextSnippet& copy() const { return copy_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void save();
    void finish();

    SnippetService& service_;
    TextSnippet copy_;
    std::function<void()> done_;
    ui::TextField* keyword_ = nullptr;
    ui::TextArea* text_ = nullptr;
    ui::OrvanSwitch* enabled_ = nullptr;
    ui::TextView* message_ = nullptr;
    ui::OrvanButton* save_ = nullptr;
};

}  // namespace orvan
