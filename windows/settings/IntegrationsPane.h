#pragma once

// The settings pane "Integrations": three cards (what Orvan may read, where an answer can go, how other tools
// reach Orvan) of integration switches, each source's consent mark or "Allow…", the insert key, the Shortcuts
// actions on the session bus, and the app's link scheme with copyable examples and its reference. Made from
// the pieces below; main thread only.

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Observable.h"
#include "windows/settings/IntegrationsPaneModel.h"

namespace orvan {

class SettingsNavigation;

// One copyable example link: the link in monospace and a copy button.
class URLChip : public QWidget {
public:
    URLChip(std::string text, std::function<void(const std::string&)> copy, QWidget* parent = nullptr);
    const std::string& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
};

// The list of the app's links, each over its description.
QWidget* schemeReference(const std::vector<std::pair<std::string, std::string>>& links);
const std::vector<std::pair<std::string, std::string>>& schemeLinks();

class IntegrationsPane : public QWidget {
public:
    struct Services {
        IntegrationsPaneModel& model;
        SettingsNavigation& navigation;
        std::string insertKey;                         // the insert command's keys, as shown
        std::function<void(const std::string&)> copy;  // plain text onto the clipboard
        std::string busMethods;                        // the Shortcuts actions on the session bus, as shown
        // The launcher's key, as shown, which picks up the selection of the app in front; none: no key chosen.
        std::optional<std::string> launcherKey;
    };

    explicit IntegrationsPane(Services services, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    Services services_;
    QWidget* body_ = nullptr;
    Observable::Subscription changes_;
    bool renderPosted_ = false;
};

}  // namespace orvan
