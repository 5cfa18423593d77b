/*
 * Runs ordinary QPainter code and keeps its draw calls for a test to look up afterwards. QPainter
 * asks metric() for the size and resolution and paintEngine() for the engine. It hands state
 * changes to updateState(), and the draw calls that follow append to the recorder's public lists,
 * stamped with the state last seen. Nothing clears the lists, so several painters on one recorder
 * add up.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>
#include <QTextItem>
#include <QTransform>

// A paint device that keeps what was painted on it instead of pixels: every text with
// its place (the baseline's left end), pen colour, opacity and font, every pixmap with its
// rectangle and opacity, and the number of shapes. Places are in device coordinates.
class PaintRecorder : public QPaintDevice
{
public:
    struct Text {
        QString text;
        QPointF position;
        QColor pen;
        qreal opacity;
        QFont font;
    };
    struct Pixmap {
        QRectF rect;
        QPixmap pixmap;
        qreal opacity;
    };

    explicit PaintRecorder(const QSize& size)
        : size(size)
        , engine(this)
    {
    }

    QPaintEngine* paintEngine() const override { return &engine; }

    QList<Text> texts;
    QList<Pixmap> pixmaps;
    int shapes = 0;

    // The texts drawn in that font pixel size, in painting order.
    QStringList textsOfSize(int pixelSize) const
    {
        QStringList list;
        for (const Text& text : texts) {
            // A font sized in points reports a pixel size of -1 and so matches no positive size.
            if (text.font.pixelSize() == pixelSize) {
                list << text.text;
            }
        }
        return list;
    }
    // Gives the first match in painting order, or null. The pointer leads into texts, so painting
    // more can leave it dangling.
    const Text* find(const QString& wanted) const
    {
        for (const Text& text : texts) {
            if (text.text == wanted) {
                return &text;
            }
        }
        return nullptr;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmWidthMM:
            // This is 25.4 mm per 96 pixels in whole numbers, matching the 96 dpi below: 960
            // pixels give 254, 100 give 26.
            return size.width() * 254 / 960;
        case PdmHeightMM:
            return size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric is the ratio times the scale, so the bare scale means a ratio of 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // With AllFeatures QPainter leaves transforms and opacity to the engine, which is why the
        // draw calls map coordinates themselves.
        explicit Engine(PaintRecorder* device)
            : QPaintEngine(AllFeatures)
            , device(device)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState& state) override
        {
            // Only fields flagged dirty are copied; the others keep their value from an earlier
            // call.
            if (state.state() & DirtyPen) {
                // No pen is kept as an invalid colour, which differs from black.
                pen = state.pen().style() == Qt::NoPen ? QColor() : state.pen().color();
            }
            if (state.state() & DirtyOpacity) {
                opacity = state.opacity();
            }
            if (state.state() & DirtyTransform) {
                transform = state.transform();
            }
        }
        // The source rectangle is dropped: a partly drawn pixmap is kept whole, with its target's
        // bounding rectangle.
        void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF&) override
        {
            device->pixmaps.append({transform.mapRect(rect), pixmap, opacity});
        }
        void drawTextItem(const QPointF& point, const QTextItem& item) override
        {
            device->texts.append({item.text(), transform.map(point), pen, opacity, item.font()});
        }
        // Shapes count calls, not figures: drawRects() with five rectangles adds 1.
        void drawPath(const QPainterPath&) override { ++device->shapes; }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++device->shapes; }
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override { ++device->shapes; }
        void drawRects(const QRectF*, int) override { ++device->shapes; }
        void drawRects(const QRect*, int) override { ++device->shapes; }
        void drawEllipse(const QRectF&) override { ++device->shapes; }
        void drawEllipse(const QRect&) override { ++device->shapes; }
        void drawLines(const QLineF*, int) override { ++device->shapes; }
        void drawLines(const QLine*, int) override { ++device->shapes; }

    private:
        PaintRecorder* device;
        QColor pen;
        qreal opacity = 1.0;
        QTransform transform;
    };

    QSize size;
    // Mutable because the const paintEngine() must hand out a non-const pointer.
    mutable Engine engine;
};
