#pragma once

// A dialog laid over a page outside any layout (the recordings section sizes and centres it once): it takes the
// size its content asks for whenever that changes, a row shown later for one, and keeps its centre where it was.

#include <QWidget>

class QVBoxLayout;

namespace orvan {

class OverlayDialog : public QWidget {
public:
    explicit OverlayDialog(QWidget* parent = nullptr);
    // Holds the dialog's content, one widget below the other.
    QVBoxLayout* column() const { return column_; }

protected:
    bool event(QEvent* event) override;

private:
    QVBoxLayout* column_;
};

}  // namespace orvan
