#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/quit/QuitDecision.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/WorkLine.h"

namespace orvan {

// What the quit dialog shows for a piece of work: header, lines and buttons. Plain values.
struct QuitDialogContent {
    using Line = ui::WorkLine;
    std::string icon;
    OrvanColor tile;
    OrvanColor iconColor;
    std::string title;
    std::vector<Line> lines;
    std::string stayButton;
    std::string quitButton;
    bool quitIsDanger = false;  // "Finish and quit": no Return shortcut

    static QuitDialogContent of(const QuitWork& work);
};

// The quit dialog's content view: the header, the list of running work and the two buttons, on the
// palette's panel colour. `answer` gets true for quit, false for stay, once per press.
class QuitDialogView final : public QWidget {
public:
    QuitDialogView(const QuitWork& work, std::function<void(bool)> answer, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan
