#pragma once

// One of the new-recording sheet's two source cards (the microphone alone, or the meeting's audio with it): its
// symbol, title, tag and detail; selected, it is tinted indigo. A click, Space or Return chooses it.
//
// objectNames: "source:<value>".

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace orvan {

class SourceCard : public QWidget {
public:
    SourceCard(std::string value, std::string symbol, std::string title, std::optional<std::string> tag,
               std::string detail, std::optional<std::string> help, std::function<void()> choose,
               QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* symbol_;
    std::function<void()> choose_;
    bool selected_ = false;
};

}  // namespace orvan
