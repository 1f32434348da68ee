/*
 * Owns the launcher's toolbox with the pasteboard and readers it works on, and lets background
 * capture follow the account's sign-in. The toolbox gets plain pointers to both, so they are
 * declared before it: they are built first and destroyed after it.
 */
#include "app/shell/LauncherToolsShell.h"

#include <unistd.h>

#include "account/views/AccountViewSource.h"
#include "app/shell/AccountShell.h"
#include "launcher/tools/BackgroundCapture.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/FrontAppReaders.h"
#include "launcher/tools/LauncherToolbox.h"
#include "ui/qt/QtPasteboard.h"

namespace orvan {

LauncherToolsShell::LauncherToolsShell(Options options)
    : unbuilt_(options.gaps, std::move(options.startWindowSwitcher)),
      account_(options.account),
      pasteboard_(std::make_unique<ui::QtPasteboard>()),
      // The desktop's readers of the front app are not plugged in yet: no app, focus or selection is read.
      readers_(std::make_unique<NoFrontAppReaders>()),
      toolbox_(std::make_unique<LauncherToolbox>(LauncherToolbox::Options{.loop = &options.loop,
                                                                          .pasteboard = pasteboard_.get(),
                                                                          .defaults = &options.defaults,
                                                                          .readers = readers_.get(),
                                                                          .ownProcessID = ::getpid(),
                                                                          .ownAppID = "orvan"})) {}

// Defined here because the header only forward-declares the owned types, and `unique_ptr` needs
// them complete to delete them.
LauncherToolsShell::~LauncherToolsShell() = default;

void LauncherToolsShell::startBackgroundCapture() {
    BackgroundCapture& capture = toolbox_->capture();
    // Sets the access only when it differs, so an account change that leaves the sign-in as it was
    // does nothing to the capture.
    auto follow = [this, &capture] {
        const bool signedIn = account_.accountSignedIn();
        if (signedIn != capture.accessGranted()) capture.setAccessGranted(signedIn);
    };
    accountChanged_ = account_.views().observe(follow);
    // Applies the present state by hand, so the capture already has the right access when it
    // starts.
    follow();
    capture.start();
}

void LauncherToolsShell::warmCharacterCatalogue() { toolbox_->characters().startWarmUp(); }

}  // namespace orvan
