#pragma once

// The chip at the head of the query header that says what a quick action will work on: the selection's
// length, an attached image, or nothing.

#include <QWidget>

#include "launcher/panel/views/PanelScreens.h"

namespace orvan {

class ContextChipView final : public QWidget {
public:
    explicit ContextChipView(QWidget* parent = nullptr);

    void setContent(ContextChipContent content);
    const ContextChipContent& content() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double kHeight = 26;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContextChipContent content_;
};

}  // namespace orvan
