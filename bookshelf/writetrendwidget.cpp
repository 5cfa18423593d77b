/*
 * Draws the words per day as a curve, with two buttons that choose the range. Showing the card and
 * switching the range both end in setChart, which reads the chosen button, queries the records and
 * replaces all points; no range or data is kept besides the state of the buttons.
 */
#include "bookshelf/writetrendwidget.h"

#include "bookshelf/writestatistics.h"
#include "service/cloudutil.h"
#include "store/records/writerecordmanager.h"
#include "widgets/curvechartview.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* rangeButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(34, 24);
    button->setCheckable(true);
    return button;
}

} // namespace

WriteTrendWidget::WriteTrendWidget(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("WriteTrendWidget"));
    resize(308, 180);
    setFixedHeight(180);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(10, 6, 10, 6);
    auto* title = new QLabel(QStringLiteral("码字记录"), this);
    title->setObjectName(QStringLiteral("title"));
    verticalLayout->addWidget(title);

    auto* hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(0);
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    week = rangeButton(this, QStringLiteral("week"), QStringLiteral("本周"));
    month = rangeButton(this, QStringLiteral("month"), QStringLiteral("本月"));
    // Checked before the signal is connected below, so building the card runs no query; the first
    // curve comes with showEvent.
    week->setChecked(true);
    buttonGroup = new QButtonGroup(this);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    buttonGroup->setExclusive(true);
    buttonGroup->addButton(week);
    buttonGroup->addButton(month);
    hboxLayout->addWidget(week);
    hboxLayout->addWidget(month);
    verticalLayout->addLayout(hboxLayout);

    wordChartView = new CurveChartView(this);
    wordChartView->setObjectName(QStringLiteral("wordChartView"));
    // Lets the chart receive mouse moves while no button is held down.
    wordChartView->setMouseTracking(true);
    wordChartView->setXAxisInterval(5);
    verticalLayout->addWidget(wordChartView, 1);

    // One switch toggles both buttons, so setChart runs twice. That does no harm to the curve, as
    // it takes the range from the button state and not from the signal.
    connect(buttonGroup, &QButtonGroup::buttonToggled, this, &WriteTrendWidget::setChart);
}

// Asking month alone is enough: the group is exclusive, so week is checked whenever month is not.
void WriteTrendWidget::setChart()
{
    wordChartView->setPoints(
        WriteStatistics::trendPoints(WriteRecordManager::getInstance(), CloudUtil::getUserId(), month->isChecked()));
}

void WriteTrendWidget::showEvent(QShowEvent* event)
{
    setChart();
    QFrame::showEvent(event);
}
