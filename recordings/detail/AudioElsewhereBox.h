#pragma once

// The box of a recording whose audio waits on another device: its title, the waiting tag, what that means and
// the way to recover uploads.
//
// objectNames: "audioElsewhere".

#include <QWidget>

#include <functional>
#include <string>

namespace orvan::ui {
class TextView;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;

class AudioElsewhereBox : public QWidget {
public:
    AudioElsewhereBox(std::function<void()> recoverUploads, const CopyTable* copy, QWidget* parent = nullptr);
    void setTitle(const std::string& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::TextView* title_;
};

}  // namespace orvan
