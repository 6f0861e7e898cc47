#pragma once
// A paint device that keeps every text drawn on it and where it stands, for the tests that check what
// a widget or a printed page really shows: a text cut by its cell's edge stands partly outside it.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace vorntest {

struct PaintedText {
    QString text;
    QRectF rect; // the text's advance box, in the device's pixels
};

class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & QPaintEngine::DirtyTransform)
            transform_ = s.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        painted.push_back({item.text(), transform_.mapRect(box)});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<PaintedText> painted;

private:
    QTransform transform_;
};

// A page (or screen) of `width` × `height` pixels at 96 dpi.
class TextRecordingPage : public QPaintDevice {
public:
    explicit TextRecordingPage(int width = 2000, int height = 2000) : width_(width), height_(height) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<PaintedText>& painted() const { return engine_.painted; }
    // The texts drawn, in order.
    QStringList texts() const {
        QStringList out;
        for (const PaintedText& p : engine_.painted)
            out << p.text;
        return out;
    }
    void clear() { engine_.painted.clear(); }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return width_;
        case PdmHeight:
            return height_;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 2000;
        }
    }

private:
    int width_, height_;
    mutable TextRecordingEngine engine_;
};

// Renders `window` and looks for `text` painted in `box`, one of its controls: it must stand whole
// within the box's contents, neither its front nor its end cut off.
inline ::testing::AssertionResult paintedWhole(QWidget& window, const QWidget& box, const QString& text) {
    TextRecordingPage page(window.width(), window.height());
    window.render(&page);
    const QRectF inside(QPointF(box.mapTo(&window, box.contentsRect().topLeft())),
                        QSizeF(box.contentsRect().size()));
    for (const PaintedText& p : page.painted()) {
        if (p.text != text || !p.rect.intersects(inside))
            continue;
        if (p.rect.left() < inside.left() - 0.5 || p.rect.right() > inside.right() + 0.5)
            return ::testing::AssertionFailure()
                   << text.toStdString() << " stands from " << p.rect.left() << " to " << p.rect.right()
                   << ", its box from " << inside.left() << " to " << inside.right();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << text.toStdString()
           << " is not painted in its box; painted: " << page.texts().join('|').toStdString();
}

} // namespace vorntest
