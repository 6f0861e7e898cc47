// A total too long for its box shows whole: the box widens, its window with it.
#include "painted_text.h"
#include "vorn/widgets/figurebox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(FigureBox, AFigureLongerThanItsBoxShowsWholeInAWiderBox) {
    // The figures run from a signed twelve-digit total with cents, to a fifteen-digit one, to a
    // short one, so the box has to fit each whatever width its 40-pixel minimum starts it at.
    for (const char* figure : {"-123456789012.34", "246913578024680.00", "12.50"}) {
        SCOPED_TRACE(figure);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(new QLabel("合计金额"));
        auto* box = new QLineEdit;
        box->setReadOnly(true);
        box->setMinimumWidth(40);
        layout->addWidget(box);
        layout->addStretch();
        window.resize(200, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        vorn::showFigure(box, figure);
        // A zero wait lets queued events, such as a layout request posted when the box's width
        // changes, run before the layout is activated and the painted text is checked.
        QTest::qWait(0);
        window.layout()->activate();
        EXPECT_EQ(box->text(), figure);
        EXPECT_TRUE(vorntest::paintedWhole(window, *box, figure));
        EXPECT_GE(box->minimumWidth(), 40) << "never narrower than its own minimum";
    }
}
