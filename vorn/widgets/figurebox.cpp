#include "vorn/widgets/figurebox.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace vorn {

namespace {

// The box's own minimum width, kept before the first figure widened it.
constexpr char kOwnMinimum[] = "vornOwnMinimumWidth";

// The width a line edit needs to show `text` whole: the text, the margins a line edit keeps around
// it, the cursor and the frame the style draws.
int widthFor(const QLineEdit& box, const QString& text) {
    const QMargins margins = box.textMargins(), contents = box.contentsMargins();
    constexpr int kLineEditMargin = 2; // on either side of the text, as QLineEdit keeps it
    const int width = box.fontMetrics().horizontalAdvance(text) + 2 * kLineEditMargin + 1 + margins.left() +
                      margins.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.lineWidth =
        box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return box.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, box.height()), &box)
        .width();
}

} // namespace

void showFigure(QLineEdit* box, const QString& text) {
    if (!box->property(kOwnMinimum).isValid())
        box->setProperty(kOwnMinimum, box->minimumWidth());
    box->setText(text);
    box->setCursorPosition(0);
    box->setMinimumWidth(std::max(box->property(kOwnMinimum).toInt(), widthFor(*box, text)));
}

} // namespace vorn
