#pragma once

// The launcher's answer thread: the rows of the tab's model (the saved messages of the shared chat model, the
// question just sent and the answer being written) as the chat threads show them (ThreadRowViews.h), with the
// launcher's own touches: the person's avatar beside each prompt, the files answers made as compact rows, and
// the tab's status line under the running answer. Rows follow the model's keyed rows (message ids, "pending",
// "running", "bottom"), so a streamed delta touches only the live answer's row and a selection or hover in an
// earlier answer survives it.
// objectNames: "launcherThread", "row:<key>" and those of the rows (ThreadRowViews.h).

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "base/Observable.h"
#include "chat/answers/ThreadRowViews.h"
#include "markdown/model/MarkdownRenderModel.h"

namespace orvan {

class AppearanceSettings;
class LauncherChatTabModel;
class MadeFiles;
namespace ui {
class RowStack;
}

class LauncherThreadView : public QWidget {
public:
    struct Parts {
        MadeFiles* madeFiles = nullptr;  // none: no file rows
        // The avatar's action: hides the panel and opens the account settings.
        std::function<void()> openAccount;
        MarkdownRenderModel::Options markdown;
        // The reading text size that answers are set at, followed as it changes (none: the default size).
        const AppearanceSettings* appearance = nullptr;
    };

    LauncherThreadView(LauncherChatTabModel& tab, Parts parts, QWidget* parent = nullptr);
    ~LauncherThreadView() override;

    QWidget* row(const std::string& key) const;

private:
    // Brings the rows in line with the model's last change.
    void apply();
    ThreadRowView* make(std::size_t index);
    void refresh(QWidget* widget, std::size_t index);

    LauncherChatTabModel& tab_;
    ThreadRowParts rowParts_;
    ui::RowStack* stack_ = nullptr;
    Observable::Subscription watch_;
    Observable::Subscription watchAppearance_;
};

}  // namespace orvan
