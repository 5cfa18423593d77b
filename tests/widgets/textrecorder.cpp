/*
 * Lets a widget paint onto a device that draws nothing and notes the texts. record() makes a
 * recorder of the widget's size and renders into it; QPainter asks for paintEngine(), and the
 * engine's drawTextItem() appends to the recorder's own list through a pointer. metric() describes
 * a 96 dpi surface, so font sizes do not depend on the screen.
 */
#include "textrecorder.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace {

class RecordingEngine : public QPaintEngine
{
public:
    explicit RecordingEngine(QList<TextRecorder::Text>* texts)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , texts(texts)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    // A text in several scripts arrives in pieces, one per font; a piece that continues
    // the last one on its baseline joins it.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The position arrives in the painter's coordinates and is mapped to the device's here.
        const QTransform transform = painter()->combinedTransform();
        const QPointF start = transform.map(p);
        const QPointF end = transform.map(p + QPointF(item.width(), 0));
        // Half a pixel allows for rounding. A joined piece keeps the position and colour of the
        // first.
        if (!texts->isEmpty() && qAbs(start.x() - lastEnd.x()) < 0.5 && qAbs(start.y() - lastEnd.y()) < 0.5) {
            texts->last().text += item.text();
        } else {
            texts->append({item.text(), start, painter()->pen().color()});
        }
        lastEnd = end;
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QList<TextRecorder::Text>* texts;
    QPointF lastEnd;
};

} // namespace

// The engine points into texts, which is declared before engine and so outlives it.
TextRecorder::TextRecorder(const QSize& size)
    : size(size)
    , engine(std::make_unique<RecordingEngine>(&texts))
{
}

// Defined here, where QPaintEngine is a complete type that unique_ptr can delete.
TextRecorder::~TextRecorder() = default;

QList<TextRecorder::Text> TextRecorder::record(QWidget* widget)
{
    TextRecorder recorder(widget->size());
    widget->render(&recorder);
    return recorder.texts;
}

QStringList TextRecorder::strings(const QList<Text>& texts)
{
    QStringList list;
    for (const Text& text : texts) {
        list << text.text;
    }
    return list;
}

QPaintEngine* TextRecorder::paintEngine() const
{
    return engine.get();
}

int TextRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return size.width();
    case PdmHeight:
        return size.height();
    case PdmWidthMM:
        // 96 pixels are 25.4 mm; 300 pixels give 79.
        return size.width() * 254 / 960;
    case PdmHeightMM:
        return size.height() * 254 / 960;
    case PdmDepth:
        return 32;
    case PdmNumColors:
        return INT_MAX;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}
