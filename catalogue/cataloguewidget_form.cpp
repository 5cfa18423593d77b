/*
 * Builds the catalogue panel's widget tree in code: from top to bottom a menu row, a row with the
 * book's cover, name and create buttons, a row of page buttons, and a stack of three lists. Small
 * helpers make the repeated buttons and list pages; setupUi() arranges them and keeps pointers to
 * many of them in members. Page buttons and stack pages are created in the same order, chapters
 * first, and both start on that entry. No signal is connected and no model is set here.
 */
#include "catalogue/cataloguewidget.h"

#include "widgets/elidedlabel.h"
#include "widgets/opacitybutton.h"
#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The name becomes the object name, which findChild() and style-sheet #name selectors match as
// plain text, so a renamed button drops out of such lookups without any build error.
SvgPushButton* iconButton(QWidget* parent, const QString& name, const QString& tip, const QString& svg)
{
    auto* button = new SvgPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(24, 24);
    button->setToolTip(tip);
    button->setSvgFile(svg);
    return button;
}

QPushButton* pageButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(30);
    // The exclusive group in setupUi() works on the checked state, which a push button has only
    // once it is checkable.
    button->setCheckable(true);
    // font() returns a read-only reference, so the size is changed on a copy that is then set
    // back.
    QFont font = button->font();
    font.setPointSize(8);
    button->setFont(font);
    return button;
}

QPushButton* textButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // The size stays fixed whatever the caption: a longer text is cut off instead of widening the
    // button.
    button->setFixedSize(60, 24);
    return button;
}

// One page of the stack holding one list.
QListView* listPage(QStackedWidget* stack, const QString& pageName, const QString& listName, QWidget** page)
{
    *page = new QWidget(stack);
    (*page)->setObjectName(pageName);
    // The layout fills the page; with its margins at zero the list reaches the page's edges.
    auto* layout = new QVBoxLayout(*page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QListView(*page);
    list->setObjectName(listName);
    list->setFrameShape(QFrame::NoFrame);
    // Neither a double click nor a key opens an editor; renaming a row takes an explicit edit()
    // call on the view.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragDrop);
    // ChapterListModel supports and accepts moves alone, so the view's preferred action is set to
    // match.
    list->setDefaultDropAction(Qt::MoveAction);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view measures one row and applies that size to the others, so a delegate must give its
    // rows one common height, as ChapterListDelegate does with 30.
    list->setUniformItemSizes(true);
    list->setSelectionRectVisible(true);
    // A right click makes the view emit customContextMenuRequested() in place of handling the menu
    // event itself.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(list);
    // The stack numbers pages in the order they are added, so the order of the listPage() calls
    // decides each page's index.
    stack->addWidget(*page);
    return list;
}

} // namespace

// Meant to run once, on a widget that has no layout yet: a second call would create a second set
// of children, and Qt refuses a second top-level layout. The members are plain pointers; the
// widgets belong to their Qt parents and go with the panel.
void CatalogueWidget::setupUi()
{
    // A name the creator has already set is kept.
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("CatalogueWidget"));
    }
    resize(253, 500);
    setWindowTitle(QStringLiteral("CatalogueWidget"));

    auto* chapterCatalogueLayout = new QVBoxLayout(this);
    chapterCatalogueLayout->setObjectName(QStringLiteral("chapterCatalogueLayout"));
    chapterCatalogueLayout->setSpacing(0);
    chapterCatalogueLayout->setContentsMargins(0, 0, 0, 0);

    // Created without a parent; addLayout() below hands it to the outer layout, which then owns
    // it. The other rows work the same way.
    auto* menuLayout = new QHBoxLayout();
    menuLayout->setObjectName(QStringLiteral("menuLayout"));
    menuLayout->setSpacing(0);
    menuLayout->setContentsMargins(5, 5, 5, 0);
    bookSetting = iconButton(this, QStringLiteral("bookSetting"), QStringLiteral("书籍设置"),
                             QStringLiteral(":/res/svg/ic_setting.svg"));
    // The object name is uploadBook, not the member's name; downloadBookButton, newChapterButton
    // and newSubsectionButton differ from theirs in the same way.
    uploadBookButton = iconButton(this, QStringLiteral("uploadBook"), QStringLiteral("上传到云端"),
                            QStringLiteral(":/res/svg/ic_cloud_upload.svg"));
    uploadBookButton->setEnabled(false);
    downloadBookButton = new SvgToolButton(this);
    downloadBookButton->setObjectName(QStringLiteral("downloadBook"));
    downloadBookButton->setEnabled(false);
    downloadBookButton->setMinimumWidth(40);
    // The button has two click areas: the arrow opens the menu, while the main part acts as an
    // ordinary click.
    downloadBookButton->setPopupMode(QToolButton::MenuButtonPopup);
    downloadBookButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    downloadBookButton->setToolTip(QStringLiteral("拉取云端数据"));
    downloadBookButton->setSvgFile(QStringLiteral(":/res/svg/ic_cloud_download.svg"));
    bookYunId = new QLabel(QStringLiteral("ID10000"), this);
    bookYunId->setObjectName(QStringLiteral("bookYunId"));
    bookYunId->setMinimumWidth(60);
    bookYunId->setAlignment(Qt::AlignCenter);
    hideButton =
        iconButton(this, QStringLiteral("hideButton"), QStringLiteral("隐藏"), QStringLiteral(":/res/svg/ic_back.svg"));
    menuLayout->addWidget(bookSetting);
    menuLayout->addWidget(uploadBookButton);
    menuLayout->addWidget(downloadBookButton);
    menuLayout->addWidget(bookYunId);
    // The expanding spacer takes the spare width and so pushes hideButton to the right edge.
    menuLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    menuLayout->addWidget(hideButton);
    chapterCatalogueLayout->addLayout(menuLayout);

    auto* bookMsgLayout = new QHBoxLayout();
    bookMsgLayout->setObjectName(QStringLiteral("bookMsgLayout"));
    bookMsgLayout->setSpacing(5);
    bookMsgLayout->setContentsMargins(5, 5, 5, 5);
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    bookMsgLayout->addWidget(widget);
    bookImg = new QLabel(this);
    bookImg->setObjectName(QStringLiteral("bookImg"));
    bookImg->setMaximumSize(60, 80);
    // The picture is stretched to the label's size without keeping its proportions: in a 60 by 80
    // label a square cover comes out taller than wide.
    bookImg->setScaledContents(true);
    bookImg->setPixmap(QPixmap(QStringLiteral(":/res/image/default_book_image.png")));
    bookMsgLayout->addWidget(bookImg);
    auto* nameLayout = new QVBoxLayout();
    nameLayout->setObjectName(QStringLiteral("_2"));
    nameLayout->setSpacing(0);
    bookName = new ElidedLabel(this);
    bookName->setObjectName(QStringLiteral("bookName"));
    bookName->setText(QStringLiteral("书籍名称"));
    bookMsg = new QLabel(QStringLiteral("12345字"), this);
    bookMsg->setObjectName(QStringLiteral("bookMsg"));
    bookMsg->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    auto* newLayout = new QHBoxLayout();
    newLayout->setObjectName(QStringLiteral("_3"));
    newLayout->setSpacing(2);
    newChapterButton = textButton(this, QStringLiteral("newChapter"), QStringLiteral("新建章节"));
    newSubsectionButton = textButton(this, QStringLiteral("newSubsection"), QStringLiteral("新建分卷"));
    newLayout->addWidget(newChapterButton);
    newLayout->addWidget(newSubsectionButton);
    // Keeps the two buttons together at the left, 60 + 2 + 60 = 122 pixels wide, however wide the
    // panel gets.
    newLayout->addStretch(1);
    nameLayout->addWidget(bookName);
    nameLayout->addWidget(bookMsg);
    nameLayout->addLayout(newLayout);
    bookMsgLayout->addLayout(nameLayout);
    chapterCatalogueLayout->addLayout(bookMsgLayout);

    auto* pageLayout = new QHBoxLayout();
    pageLayout->setObjectName(QStringLiteral("_4"));
    pageLayout->setSpacing(0);
    chapters = pageButton(this, QStringLiteral("chapters"), QStringLiteral("章节"));
    // Checked to agree with stack index 0, chosen at the end of this method.
    chapters->setChecked(true);
    chapters->setFlat(true);
    outlines = pageButton(this, QStringLiteral("outlines"), QStringLiteral("大纲"));
    recycles = pageButton(this, QStringLiteral("recycles"), QStringLiteral("回收站"));
    chapterAndOutlineGroup = new QButtonGroup(this);
    chapterAndOutlineGroup->setObjectName(QStringLiteral("chapterAndOutlineGroup"));
    // Checking one button unchecks the other two, and clicking the checked one leaves it checked.
    // The buttons get no ids of their own, so Qt assigns negative ones from -2 down; they are not
    // stack indexes.
    chapterAndOutlineGroup->setExclusive(true);
    chapterAndOutlineGroup->addButton(chapters);
    chapterAndOutlineGroup->addButton(outlines);
    chapterAndOutlineGroup->addButton(recycles);
    sort = new OpacityButton(this);
    sort->setObjectName(QStringLiteral("sort"));
    // Checkable but outside the group, so its state does not affect which page button is checked.
    sort->setCheckable(true);
    sort->setEnabled(false);
    sort->setFixedSize(26, 26);
    sort->setIcon(QIcon(QStringLiteral(":/res/svg/ic_reverse.svg")));
    sort->setIconSize(QSize(16, 16));
    pageLayout->addWidget(chapters);
    pageLayout->addWidget(outlines);
    pageLayout->addWidget(recycles);
    pageLayout->addWidget(sort);
    chapterCatalogueLayout->addLayout(pageLayout);

    catalogueStackedWidget = new QStackedWidget(this);
    catalogueStackedWidget->setObjectName(QStringLiteral("catalogueStackedWidget"));
    // Gets index 0; outlines follow with 1 and the recycle list with 2. Each call also stores the
    // page widget through its last argument.
    chapterListView = listPage(catalogueStackedWidget, QStringLiteral("chapterStatckedPage"),
                               QStringLiteral("chapterListView"), &chapterStatckedPage);
    outlineListView = listPage(catalogueStackedWidget, QStringLiteral("outlineListStatckedPage"),
                               QStringLiteral("outlineListView"), &outlineListStatckedPage);
    recycleListView = listPage(catalogueStackedWidget, QStringLiteral("recycleStatckedPage"),
                               QStringLiteral("recycleListView"), &recycleStatckedPage);
    catalogueStackedWidget->setCurrentIndex(0);
    chapterCatalogueLayout->addWidget(catalogueStackedWidget);
}
