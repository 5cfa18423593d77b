#pragma once

#include <QFrame>

class CurveChartView;
class QButtonGroup;
class QPushButton;

// The "码字记录" card: a curve of the signed-in user's words per day, this week from Monday
// ("本周", pressed at start) or this month from the 1st ("本月"). The curve is rebuilt from
// the writing records on every show and every switch. GUI thread only.
class WriteTrendWidget : public QFrame
{
    Q_OBJECT
public:
    explicit WriteTrendWidget(QWidget* parent = nullptr);

    void setChart();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* week = nullptr;
    QPushButton* month = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    CurveChartView* wordChartView = nullptr;
};
