#pragma once

// The context popover: what the desktop offers right now (the selection, files, a page, a message, the
// clipboard), each attached to the chat's next message with one click; then choosing files and capturing a
// screen area; and a footnote that sources are read only when attached, with a link to the integrations
// settings. While the mail program runs but may not be read yet, a dimmed row asks for that permission.
// objectNames: "offers", "row:<title>", "mailRow", "allowMail", "emptyOffers", "footnote".

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "chat/window/ChatComposerAreaView.h"
#include "chat/window/ContextOfferRows.h"
#include "os/automation/AppAutomation.h"

namespace orvan {

class ChatModel;
class PopoverRow;
class UserDefaults;
namespace ui {
class RowStack;
}

class ContextPopover : public QWidget {
public:
    struct Services {
        ChatContextOffers& offers;
        AppAutomation& automation;
        UserDefaults& defaults;
        Executor& main;  // where the popover's tasks run
        // Hands an app link ("orvan://settings/integrations") to the app's link router.
        std::function<void(std::string)> openLink;
        // Opens the desktop's settings where the person allows automating other apps.
        std::function<void()> openAutomationSettings;
    };

    static constexpr const char* mailApp = "com.apple.mail";
    static constexpr const char* mailIntegrationKey = "orvan.integrations.mail";
    static constexpr const char* integrationsLink = "orvan://settings/integrations";
    static constexpr int width = 440;

    // The symbol of an offer's kind.
    static std::string symbol(ContextOffer::Kind kind);
    // Whether the mail row shows.
    static bool showsMailRow(bool mailRunning, const std::vector<ContextOffer>& offers, AutomationStatus mail,
                             bool mailIntegration);

    ContextPopover(ChatModel& chat, Services services, std::function<void()> close, QWidget* parent = nullptr);
    ~ContextPopover() override;

    AutomationStatus mail() const { return mail_; }
    bool mailRunning() const { return mailRunning_; }
    PopoverRow* row(const std::string& title) const;
    // Asks for the permission to read the mail program ("Allow…").
    void allowMail();
    // What the footnote's link does: closes, then hands the link on. Never opens a browser.
    void followFootnoteLink(const std::string& link);

private:
    void applyOffers(const ui::RowDiff& diff);
    void render();
    Task<void> lookAtMail();
    Task<void> requestMail();

    ChatModel& chat_;
    Services services_;
    std::function<void()> close_;
    ContextOfferRows offers_;
    AutomationStatus mail_ = AutomationStatus::unknown;
    bool mailRunning_ = false;
    ui::RowStack* offerRows_ = nullptr;
    QWidget* mailRow_ = nullptr;
    QWidget* empty_ = nullptr;
    Observable::Subscription watchRows_;
    Observable::Subscription watchChat_;
    Observable::Subscription watchOffers_;
    TaskScope tasks_;  // last: its tasks use the popover
};

}  // namespace orvan
