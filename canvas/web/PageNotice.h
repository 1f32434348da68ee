#pragma once

// A short text in place of a web page that does not show (the engine refused, the page is too large): centred
// in its box, in the palette's secondary text colour for the window's appearance, as wide as it is up to 520
// points and then wrapped.

#include <QWidget>

#include <string>

namespace orvan {

namespace ui {
class TextView;
}

class PageNotice final : public QWidget {
public:
    explicit PageNotice(QWidget* parent = nullptr);

    void setText(const std::string& text);
    ui::TextView* text() const { return text_; }

private:
    ui::TextView* text_ = nullptr;
};

}  // namespace orvan
