#include "vorn/widgets/htmlpages.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>

namespace vorn {

namespace {

constexpr int kLayoutDpi = 96;
constexpr double kHeaderHeight = 28; // layout pixels above the body: the title
constexpr double kFooterHeight = 28; // below the body: the page numbers

double toLayout(double points) {
    return points * kLayoutDpi / 72.0;
}

// Lays `document` out on pages of `page` size without breaking a word. A table whose figures do not
// fit the page then stands wider than it: the pages grow until it fits, keeping their proportions, and
// the scale that brings such a page back to `page` is returned.
double layOutToFit(QTextDocument& document, const QSizeF& page) {
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setPageSize(page);
    double scale = 1;
    // A table laid out on a wider page takes at most its width, so the second round fits.
    for (int round = 0; round < 3 && document.size().width() > document.pageSize().width() + 0.5; ++round) {
        scale = page.width() / document.size().width();
        document.setPageSize(page / scale);
    }
    return scale;
}

} // namespace

HtmlPages::HtmlPages(const QString& html, const QPageLayout& pageLayout, const QFont& defaultFont)
    : dpiDevice_(std::make_unique<QImage>(1, 1, QImage::Format_RGB32)),
      doc_(std::make_unique<QTextDocument>()) {
    const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
    dpiDevice_->setDotsPerMeterX(dotsPerMeter);
    dpiDevice_->setDotsPerMeterY(dotsPerMeter);
    const QSizeF points = pageLayout.paintRect(QPageLayout::Point).size();
    area_ = QSizeF(toLayout(points.width()), toLayout(points.height()));

    doc_->documentLayout()->setPaintDevice(dpiDevice_.get());
    doc_->setDefaultFont(defaultFont);
    doc_->setDocumentMargin(0);
    doc_->setHtml(html);
    scale_ = layOutToFit(
        *doc_, QSizeF(area_.width(), std::max(1.0, area_.height() - kHeaderHeight - kFooterHeight)));
}

HtmlPages::~HtmlPages() = default;

int HtmlPages::pageCount() const {
    return doc_->pageCount();
}

QString HtmlPages::title() const {
    return doc_->metaInformation(QTextDocument::DocumentTitle).trimmed();
}

QString HtmlPages::pageNumberText(int page, int pageCount) {
    return QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pageCount);
}

void HtmlPages::paintPage(QPainter& painter, int index) const {
    const QSizeF body = doc_->pageSize();
    painter.save();
    painter.scale(painter.device()->logicalDpiX() / double(kLayoutDpi),
                  painter.device()->logicalDpiY() / double(kLayoutDpi));
    painter.setPen(Qt::black);
    // A pixel size is not rescaled for the device, so the painter's scale alone sizes these texts.
    QFont small = doc_->defaultFont();
    small.setPixelSize(qRound(toLayout(9)));
    painter.setFont(small);
    if (!title().isEmpty())
        painter.drawText(QRectF(0, 0, area_.width(), kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         title());

    painter.save();
    painter.translate(0, kHeaderHeight);
    painter.scale(scale_, scale_);
    painter.setClipRect(QRectF(QPointF(0, 0), body));
    painter.translate(0, -index * body.height());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(QPointF(0, index * body.height()), body);
    context.palette.setColor(QPalette::Text, Qt::black);
    doc_->documentLayout()->draw(&painter, context);
    painter.restore();

    painter.drawText(QRectF(0, area_.height() - kFooterHeight, area_.width(), kFooterHeight), Qt::AlignCenter,
                     pageNumberText(index + 1, pageCount()));
    painter.restore();
}

bool HtmlPages::paint(QPagedPaintDevice& device, int fromPage, int toPage) const {
    const int count = pageCount();
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? std::min(toPage, count) - 1 : count - 1;
    QPainter painter(&device);
    if (!painter.isActive())
        return false;
    for (int i = first; i <= last; ++i) {
        if (i != first)
            device.newPage();
        paintPage(painter, i);
    }
    return true;
}

} // namespace vorn
