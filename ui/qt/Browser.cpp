#include "ui/qt/Browser.h"

#include <QDesktopServices>
#include <QUrl>

#include "base/URL.h"

namespace orvan::ui {

bool openInBrowser(const URL& page) {
    // Any other scheme would start whatever program claims it.
    if (page.scheme() != "https" && page.scheme() != "http") return false;
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(page.str()), QUrl::StrictMode));
}

bool openMailDraft(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("mailto")) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace orvan::ui
