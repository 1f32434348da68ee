#pragma once

// The launcher's answer thread: the saved messages of the shared chat model, the question just sent and the
// answer being written, with the files answers made and a one-line status of the running turn. Rows are keyed
// (message ids, "pending", "running", "bottom"), so a streamed delta touches only the live answer's row and a
// selection or hover in an earlier answer survives it.
// objectNames: "row:<key>", "userWords", "copyAnswer", "statusLine", "fileRows".

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "markdown/model/MarkdownRenderModel.h"

namespace orvan {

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
    };

    LauncherThreadView(LauncherChatTabModel& tab, Parts parts, QWidget* parent = nullptr);
    ~LauncherThreadView() override;

    QWidget* row(const std::string& key) const;
    const std::vector<std::string>& keys() const { return keys_; }

private:
    void render();
    QWidget* make(std::size_t index);
    void refresh(QWidget* widget, std::size_t index);

    struct Row;
    LauncherChatTabModel& tab_;
    Parts parts_;
    ui::RowStack* stack_ = nullptr;
    std::vector<std::string> keys_;
    std::vector<std::string> facts_;
    std::vector<Observable::Subscription> watching_;
};

}  // namespace orvan
