#pragma once

// The live transcript pane's notes (LiveTranscriptPane.h).

#include <QString>
#include <QWidget>

#include <string>

namespace orvan {

namespace ui {
class TextView;
}  // namespace ui

// A small note on a dashed border: a symbol and a wrapping text.
class DashedNote : public QWidget {
public:
    DashedNote(const std::string& symbol, const std::string& text, QWidget* parent = nullptr);
    void setText(const std::string& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::TextView* text_;
};

}  // namespace orvan
