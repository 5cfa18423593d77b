/*
 * Lays out the writing page in two columns and applies its style sheet. The list takes the spare
 * width, while the three cards are stacked on the right at their own heights. No data passes
 * through here: the cards are not connected to each other, and the page only creates, names and
 * sizes them.
 */
#include "bookshelf/mywritewidget.h"

#include "bookshelf/booklistwidget.h"
#include "bookshelf/latewritewidget.h"
#include "bookshelf/writehistorywidget.h"
#include "bookshelf/writetrendwidget.h"
#include "core/utils.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

MyWriteWidget::MyWriteWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/main/mywrite.qss"));
}

void MyWriteWidget::setupUi()
{
    setObjectName(QStringLiteral("MyWriteWidget"));
    resize(743, 658);
    setWindowTitle(QStringLiteral("MyWriteWidget"));
    // A subclass of QWidget does not paint the background of a style sheet by itself; without this
    // attribute that part of the sheet would have no effect.
    setAttribute(Qt::WA_StyledBackground);

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    bookListWidget = new BookListWidget(this);
    bookListWidget->setObjectName(QStringLiteral("bookListWidget"));
    bookListWidget->setMinimumWidth(400);
    horizontalLayout->addWidget(bookListWidget, 1);

    auto* cardLayout = new QVBoxLayout();
    cardLayout->setObjectName(QStringLiteral("_2"));
    cardLayout->setContentsMargins(0, style()->pixelMetric(QStyle::PM_LayoutTopMargin),
                                   style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    lateWriteWidget = new LateWriteWidget(this);
    lateWriteWidget->setObjectName(QStringLiteral("lateWriteWidget"));
    lateWriteWidget->setMinimumSize(320, 180);
    // Only the horizontal policy changes; the vertical one is read back and kept.
    lateWriteWidget->setSizePolicy(QSizePolicy::Fixed, lateWriteWidget->sizePolicy().verticalPolicy());
    cardLayout->addWidget(lateWriteWidget);
    writeHistoryWidget = new WriteHistoryWidget(this);
    writeHistoryWidget->setObjectName(QStringLiteral("writeHistoryWidget"));
    writeHistoryWidget->setMinimumHeight(180);
    writeHistoryWidget->setSizePolicy(QSizePolicy::Expanding, writeHistoryWidget->sizePolicy().verticalPolicy());
    cardLayout->addWidget(writeHistoryWidget);
    writeTrendWidget = new WriteTrendWidget(this);
    writeTrendWidget->setObjectName(QStringLiteral("writeTrendWidget"));
    writeTrendWidget->setMinimumHeight(180);
    cardLayout->addWidget(writeTrendWidget);
    // Takes the height left over below the cards, so they stay together at the top.
    cardLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addLayout(cardLayout);
}
