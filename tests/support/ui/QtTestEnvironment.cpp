// One QApplication for the whole view-test run, on the offscreen platform unless the environment asks
// for another.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "orvan_ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace
}  // namespace orvan::ui
