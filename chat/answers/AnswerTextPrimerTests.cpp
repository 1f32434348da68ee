#include "chat/answers/AnswerTextPrimer.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Priming makes and draws throwaway widgets: none may stay behind (a hidden top-level window each turn), and the
// work happens once per size, the deferred form on the loop's next pass.
TEST(AnswerTextPrimer, PrimesEachSizeOnceAndLeavesNoWidgets) {
    const auto before = QApplication::allWidgets().size();
    EXPECT_TRUE(AnswerTextPrimer::prime(15.25));
    EXPECT_EQ(QApplication::allWidgets().size(), before);
    EXPECT_FALSE(AnswerTextPrimer::prime(15.25));

    AnswerTextPrimer::primeSoon(17.25);
    AnswerTextPrimer::primeSoon(17.25);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::allWidgets().size(), before);
    EXPECT_FALSE(AnswerTextPrimer::prime(17.25));  // the deferred priming ran
}

}  // namespace
}  // namespace orvan
