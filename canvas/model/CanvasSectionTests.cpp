#include "canvas/model/CanvasSection.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/web/CanvasWebView.h"
#include "tests/support/canvas/WebTesting.h"

namespace orvan {
namespace {

// The section that goes (a chat, its composer focused) hands the focus on as Qt does, to the window's next field
// (the sidebar's search, whose caret would blink on); the canvas page that comes up takes it.
TEST(CanvasSectionTest, ThePageTakesTheFocusWhenTheSectionComesUp) {
    if (!testing::webReady()) GTEST_SKIP() << "no X server for the web engine";
    auto services = std::make_shared<CanvasModel::Services>();
    services->loop = &RunLoop::main();
    services->pageRoot = std::filesystem::path(ORVAN_SOURCE_ROOT) / "canvas/web/testdata";
    CanvasModel model(std::nullopt, services);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit(&window);
    auto* composer = new QLineEdit(&window);
    auto* section = new CanvasSection(model, &window);
    layout->addWidget(search);
    layout->addWidget(composer);
    layout->addWidget(section);
    section->hide();
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    composer->setFocus();

    composer->hide();
    section->show();
    ASSERT_NE(model.view(), nullptr);
    QWidget* page = model.view()->widget();
    QWidget* focused = window.focusWidget();
    EXPECT_TRUE(focused == page || page->isAncestorOf(focused))
        << (focused ? focused->metaObject()->className() : "nothing");
}

}  // namespace
}  // namespace orvan
