/*
 * Builds the bookshelf's fixed widget tree: a header row with the cloud sync and new book buttons
 * above a wrapping list of tiles. Signals, menus and the list's model are not set up here.
 * initMenu makes bookListView the parent of its menu, so setupUi has to run before it.
 */
#include "bookshelf/booklistwidget.h"

#include "widgets/svgpushbutton.h"

#include <QHBoxLayout>
#include <QListView>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The parent owns the button; the caller still has to put it in a layout.
SvgPushButton* headerButton(QWidget* parent, const QString& name, const QString& text, const QString& svg)
{
    auto* button = new SvgPushButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setSvgFile(svg);
    return button;
}

} // namespace

void BookListWidget::setupUi()
{
    setObjectName(QStringLiteral("BookListWidget"));
    resize(498, 273);
    setContextMenuPolicy(Qt::CustomContextMenu);

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(10, 0, 10, 6);
    verticalLayout->setSpacing(0);

    groupWidget = new QWidget(this);
    groupWidget->setObjectName(QStringLiteral("groupWidget"));
    groupLayout = new QHBoxLayout(groupWidget);
    groupLayout->setObjectName(QStringLiteral("groupLayout"));
    groupLayout->setContentsMargins(0, 5, 0, 0);
    groupLayout->setSpacing(2);
    // The expanding spacer comes first in the row and takes the spare width, which pushes both
    // buttons to the right edge.
    groupLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    menuLayout = new QHBoxLayout();
    menuLayout->setObjectName(QStringLiteral("menuLayout"));
    cloudSync = headerButton(groupWidget, QStringLiteral("cloudSync"), QStringLiteral("云端同步"),
                             QStringLiteral(":/res/svg/ic_cloud_sync.svg"));
    newBookButton = headerButton(groupWidget, QStringLiteral("newBook"), QStringLiteral("新建书籍"),
                           QStringLiteral(":/res/svg/ic_new.svg"));
    menuLayout->addWidget(cloudSync);
    menuLayout->addWidget(newBookButton);
    groupLayout->addLayout(menuLayout);
    verticalLayout->addWidget(groupWidget);

    bookListView = new QListView(this);
    bookListView->setObjectName(QStringLiteral("bookListView"));
    bookListView->setFocusPolicy(Qt::NoFocus);
    bookListView->setFrameShape(QFrame::NoFrame);
    bookListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bookListView->setSelectionMode(QAbstractItemView::SingleSelection);
    bookListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bookListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    bookListView->setFlow(QListView::LeftToRight);
    bookListView->setWrapping(true);
    // Wraps the tiles again whenever the view is resized; Qt's default keeps the first layout.
    bookListView->setResizeMode(QListView::Adjust);
    bookListView->setSpacing(5);
    // Icon mode changes only list properties not set yet, so the flow, wrapping, resize mode and
    // spacing above stay.
    bookListView->setViewMode(QListView::IconMode);
    // The list has stretch 1 and the spacer below it 0, so the list gets the spare height.
    verticalLayout->addWidget(bookListView, 1);
    verticalLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}
