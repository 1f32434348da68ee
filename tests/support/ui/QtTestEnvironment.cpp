// One QApplication for the whole view-test run, on the offscreen platform unless the environment asks
// for another.
#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "base/async/BlockingExecutor.h"
#include "base/async/RuntimeIdle.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

class QtTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        installAppFont();
    }
    void TearDown() override {
        app_.reset();
        // The blocking executor's threads retire a while after their last work. One that retires while the leak
        // check runs at exit is taken for a leak of its thread-local destructors' records: the run ends once
        // they have gone.
        waitForIdleRuntime(std::chrono::seconds(10));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (blockingExecutor().threadCount() > 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    int argc_ = 1;
    char name_[16] = "orvan_ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace
}  // namespace orvan::ui
