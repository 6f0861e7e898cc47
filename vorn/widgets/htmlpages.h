#pragma once
// HTML laid out on printed pages: the page painter of the reports and of the grids' own prints.
#include <QFont>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <memory>

class QImage;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;

namespace vorn {

// Lays `html` out on the printable area of `pageLayout` at a fixed resolution, so every device gets
// the same pages, and paints them one by one: the document's <title> at the top of every page, its page
// number at the foot. No word is broken over two lines, so no figure is; a table too wide for the page
// is painted smaller, to the page's width, rather than cut at its edge.
class HtmlPages {
public:
    HtmlPages(const QString& html, const QPageLayout& pageLayout, const QFont& defaultFont);
    ~HtmlPages();
    HtmlPages(const HtmlPages&) = delete;
    HtmlPages& operator=(const HtmlPages&) = delete;

    int pageCount() const;
    QString title() const;
    const QTextDocument& document() const { return *doc_; }
    // 1, or what a page holding a table too wide for it is painted at.
    double scale() const { return scale_; }

    // Paints page `index` (from 0); the painter's origin is the top-left corner of the page's printable
    // area, whatever the resolution of its device.
    void paintPage(QPainter& painter, int index) const;
    // Every page, or the pages `fromPage` to `toPage` (from 1; 0 for no bound), on `device`, which must
    // use the same page layout. False when the device cannot be painted on.
    bool paint(QPagedPaintDevice& device, int fromPage = 0, int toPage = 0) const;

    static QString pageNumberText(int page, int pageCount);

private:
    std::unique_ptr<QImage> dpiDevice_; // fixes the layout resolution
    std::unique_ptr<QTextDocument> doc_;
    QSizeF area_; // the printable area in layout pixels
    double scale_ = 1;
};

} // namespace vorn
