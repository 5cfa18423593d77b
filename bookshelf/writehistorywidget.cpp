/*
 * Paints two circles with today's words and writing time. showEvent reads both figures from the
 * records into the members, and paintEvent draws from the members alone, so repaints cost no query
 * and the figures stand still while the card remains visible.
 */
#include "bookshelf/writehistorywidget.h"

#include "shell/painting.h"
#include "bookshelf/writestatistics.h"
#include "service/cloudutil.h"
#include "store/records/writerecordmanager.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using Painting::edges;

// A circle, then a caption over its figure, centred at horizontal offset dx.
void paintFigure(QPainter& painter, const QPoint& c, int dx, const QString& caption, const QString& figure)
{
    // The corners lie 60 left and 39 right of dx. For dx -50 that is -110 to -11 from the centre,
    // for dx 70 it is 10 to 109, so the circles stay apart.
    painter.setOpacity(0.1);
    painter.drawEllipse(edges(c.x() + dx - 60, c.y() - 40, c.x() + dx + 39, c.y() + 59));
    QFont normal = painter.font();
    painter.setOpacity(0.5);
    painter.drawText(edges(c.x() + dx - 50, c.y() - 10, c.x() + dx + 30, c.y() + 30), Qt::AlignHCenter | Qt::AlignTop,
                     caption);
    QFont large = normal;
    large.setPixelSize(16);
    painter.setFont(large);
    painter.setOpacity(1);
    painter.drawText(edges(c.x() + dx - 50, c.y() + 10, c.x() + dx + 30, c.y() + 30), Qt::AlignHCenter, figure);
    // Puts the font back, or the caption of the next figure would be drawn in the 16 pixel font.
    painter.setFont(normal);
}

} // namespace

WriteHistoryWidget::WriteHistoryWidget(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("WriteHistoryWidget"));
    resize(310, 180);
    setFixedHeight(180);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(10, 6, 10, 6);
    auto* title = new QLabel(QStringLiteral("今日创作"), this);
    title->setObjectName(QStringLiteral("title"));
    verticalLayout->addWidget(title);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void WriteHistoryWidget::showEvent(QShowEvent* event)
{
    // Words come first, then the time in milliseconds, which paintEvent turns into minutes.
    const auto [words, time] = WriteRecordManager::getInstance()->getTodayWordCountAndTime(CloudUtil::getUserId());
    wordCount = words;
    useTime = time;
    QFrame::showEvent(event);
}

void WriteHistoryWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPen pen = painter.pen();
    // Affects only the outlines of the circles; text takes the colour of the pen but not its
    // width.
    pen.setWidth(5);
    painter.setPen(pen);
    const QRect r = contentsRect();
    const QPoint centre((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    paintFigure(painter, centre, -50, QStringLiteral("今日总字数"), QString::number(wordCount));
    paintFigure(painter, centre, 70, QStringLiteral("今日总用时"),
                QStringLiteral("%1分钟").arg(WriteStatistics::minutesOf(useTime)));
}
