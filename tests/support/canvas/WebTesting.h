#pragma once

// For the tests of the web views and of what holds them: one QApplication on a private X server for the whole
// test program, the GPU off, the web engine loaded by the first page as in the app; Chromium's sandbox refuses to run
// as root, so it is turned off only then. Without an X server no application is made and the tests that need one skip
// (webReady()).

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/canvas/WebDisplay.h"

namespace orvan::testing {

class WebEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        server_ = startWebDisplay("1024x768x24");
        if (!server_) return;
        // As in the app, the web engine is loaded with the first page, after the application is made.
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        server_.reset();
    }

private:
    int argc_ = 1;
    char name_[20] = "orvan_canvas_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<QApplication> app_;
};

// One environment however many test files include this.
inline ::testing::Environment* const webEnvironment = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

inline bool webReady() { return QApplication::instance() != nullptr; }

}  // namespace orvan::testing
