#pragma once

#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// A paint device that keeps only the texts painted on it, with their baseline positions
// (in device coordinates) and pen colours, so tests can read what a widget wrote.
class TextRecorder : public QPaintDevice
{
public:
    struct Text {
        QString text;
        QPointF position;
        QColor color;
    };

    explicit TextRecorder(const QSize& size);
    ~TextRecorder() override;

    // Paints the widget onto a fresh recorder of its size and returns the texts.
    static QList<Text> record(QWidget* widget);
    static QStringList strings(const QList<Text>& texts);

    QList<Text> texts;
    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize size;
    std::unique_ptr<QPaintEngine> engine;
};
