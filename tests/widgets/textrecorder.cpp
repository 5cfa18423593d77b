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
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts->append({item.text(), painter()->combinedTransform().map(p), painter()->pen().color()});
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QList<TextRecorder::Text>* texts;
};

} // namespace

TextRecorder::TextRecorder(const QSize& size)
    : size(size)
    , engine(std::make_unique<RecordingEngine>(&texts))
{
}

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
