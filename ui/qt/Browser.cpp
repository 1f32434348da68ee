/*
 * Hands web pages and mail drafts to the desktop, after checking that the address has a scheme
 * meant for that use. The plain calls go through QDesktopServices and return its answer. The call
 * with a callback starts xdg-open itself, with default signals and its standard streams on
 * /dev/null, and waits for its end through a pidfd in Qt's event loop, so the caller is not
 * blocked.
 */
#include "ui/qt/Browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSocketNotifier>
#include <QUrl>

#include "base/URL.h"
#include "os/log/Log.h"
#include "os/process/SpawnSignals.h"

extern char** environ;

namespace orvan::ui {

namespace {

// Any other scheme would start whatever program claims it.
bool isWebPage(const URL& page) { return page.scheme() == "https" || page.scheme() == "http"; }

}  // namespace

bool openInBrowser(const URL& page) {
    if (!isWebPage(page)) return false;
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(page.str()), QUrl::StrictMode));
}

bool openInBrowser(const URL& page, std::function<void()> notOpened) {
    if (!isWebPage(page)) return false;
    std::string opener = "xdg-open";
    std::string address = page.str();
    // posix_spawnp takes writable strings, so the arguments are held in local std::string objects
    // that live until the call has returned.
    char* argv[] = {opener.data(), address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    startWithDefaultSignals(attributes);
    pid_t pid = -1;
    // The result is the error number itself, 0 for success; errno is not the place to look. The
    // program is searched for in PATH.
    const int spawned = ::posix_spawnp(&pid, opener.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        log::app().error("browser: %{public}s could not be started", opener);
        return false;
    }
    // The opener's end is watched through a pidfd (nobody else reaps it meanwhile).
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {}
        return true;  // started, but its end cannot be seen: taken as opened
    }
    // The application object owns the notifier, as the function returns long before the opener
    // ends.
    auto* watch = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, pidfd, notOpened = std::move(notOpened)] {
        siginfo_t info{};
        // Besides giving the status, this reaps the child, which would otherwise stay behind as a
        // zombie.
        const bool ended = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) == 0;
        // The notifier is switched off before its descriptor is closed, so that Qt does not go on
        // polling a closed number. It is deleted later because this lambda, with the `notOpened`
        // it holds, belongs to the notifier's connection and is still running.
        watch->setEnabled(false);
        watch->deleteLater();
        ::close(pidfd);
        // An opener ended by a signal counts as failed too: si_status is then the signal's number,
        // so one ended by SIGTERM is logged with 15.
        if (ended && info.si_code == CLD_EXITED && info.si_status == 0) return;
        // The opener's status alone: whether the page refused or no browser took it is for the caller to find.
        log::app().notice("browser: xdg-open ended with status %{public}d", ended ? info.si_status : -1);
        if (notOpened) notOpened();
    });
    return true;
}

bool openMailDraft(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("mailto")) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace orvan::ui
