#pragma once

#include <QWidget>

#include <functional>

#include "app/quit/QuitDialogContent.h"

namespace orvan {

// The quit dialog's content view: the header, the list of running work and the two buttons, on the
// palette's panel colour. `answer` gets true for quit, false for stay, once per press.
class QuitDialogView final : public QWidget {
public:
    QuitDialogView(const QuitWork& work, std::function<void(bool)> answer, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan
