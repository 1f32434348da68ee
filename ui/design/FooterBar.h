#pragma once

#include <QString>
#include <QWidget>

namespace orvan::ui {

class TextView;

// A window's footer bar, 38 points high: a subtleFill rule along its top, a line of text at the leading edge
// (objectName "footer") and one at the trailing edge, both 12 points in textTertiary.
class FooterBar final : public QWidget {
public:
    FooterBar(const QString& leading, const QString& trailing, QWidget* parent = nullptr);

    TextView* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextView* text_;
};

}  // namespace orvan::ui
