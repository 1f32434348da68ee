#pragma once

// The card of a recording whose capture stopped on its own: the stop's title and explanation, and the buttons the
// stop offers (a new recording, recovering uploads, signing in, the desktop's sound settings).
//
// objectNames: "stopCard", "stopTitle", "stopText", "stopButton:<label>".

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QHBoxLayout;

namespace orvan::ui {
class TextView;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;

class StopCard : public QWidget {
public:
    struct Actions {
        std::function<void()> newRecording;
        // Sends the page's recording again (made anew on the service when the service no longer has it).
        std::function<void()> retryUpload;
        std::function<void()> signIn;
        // Opens the desktop's sound settings; unset where there is no such page (no button leads there).
        std::function<void()> openSoundSettings;
    };
    StopCard(Actions actions, const CopyTable* copy, QWidget* parent = nullptr);
    // The stop's status-text key and its parameters.
    void setStop(const std::string& key, const std::map<std::string, std::string>& params);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    const CopyTable* copy_;
    ui::TextView* title_;
    ui::TextView* text_;
    QHBoxLayout* buttons_;
    std::string key_;
};

}  // namespace orvan
