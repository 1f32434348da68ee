#include "chat/answers/AnswerTextPrimer.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Priming makes and draws throwaway widgets: none may stay behind (a hidden top-level window each turn), and the
// work happens once per size, the deferred form on the loop's next pass.
TEST(AnswerTextPrimer, PrimesEachSizeOnceAndLeavesNoWidgets) {
    // What earlier tests left to the loop (widgets they let go of, primings they asked for) goes first, so that the
    // count is this test's alone; the sizes are ones no view of the other tests asks for.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto before = QApplication::allWidgets().size();
    EXPECT_TRUE(AnswerTextPrimer::prime(29.75));
    EXPECT_EQ(QApplication::allWidgets().size(), before);
    EXPECT_FALSE(AnswerTextPrimer::prime(29.75));

    AnswerTextPrimer::primeSoon(31.75);
    AnswerTextPrimer::primeSoon(31.75);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::allWidgets().size(), before);
    EXPECT_FALSE(AnswerTextPrimer::prime(31.75));  // the deferred priming ran
}

}  // namespace
}  // namespace orvan
