#pragma once

// What every program that runs the web engine without a desktop of its own needs, before its QApplication: a
// private X server as its display (none when Xvfb is missing: the platform stays as set), the GPU off, the
// software scene graph, Chromium's sandbox off only for root (it refuses to run as root). The engine itself is
// loaded with the first page, as in the app. And a wait that drives both Qt's loop and the main run loop.

#include <QApplication>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "base/async/RunLoop.h"
#include "tests/support/PrivateXServer.h"

namespace orvan::testing {

// `screen`: width x height x depth. Keep the server as long as the application lives.
inline std::unique_ptr<PrivateXServer> startWebDisplay(const std::string& screen) {
    std::unique_ptr<PrivateXServer> server;
    if (PrivateXServer::available()) {
        server = std::make_unique<PrivateXServer>(screen);
        if (!server->display().empty()) {
            setenv("DISPLAY", server->display().c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        } else {
            server.reset();
        }
    }
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    setenv("QT_QUICK_BACKEND", "software", 0);
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    return server;
}

// Drives Qt's loop and the main run loop until `done`, for at most `ms`; whether it held.
inline bool waitForWeb(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(
        [&] {
            RunLoop::main().runUntilIdle();
            return done();
        },
        ms);
}

}  // namespace orvan::testing
