/*
 * Builds the two-column find bar and turns its clicks and edits into signals. The constructor only
 * creates and lays out the children, while init() makes the connections, so a bar that was never
 * shown emits nothing from its buttons. Search text leaves by three routes, typing, setVisible()
 * and setSearchText(), and the last two send an empty text for a hidden bar. The match count
 * travels the other way, through setFindCount(), and touches nothing but the label.
 */
#include "editor/findandreplacewidget.h"

#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// NoFocus keeps the keyboard focus where it was, so a click on a search button does not take the
// caret out of the field or the text being edited.
SvgPushButton* searchButton(QWidget* parent, const QString& name, const QString& toolTip, const QString& svgFile)
{
    auto* button = new SvgPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(24, 24);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    button->setSvgFile(svgFile);
    return button;
}

// The width is fixed so that both replace buttons line up whatever their captions; the height is
// only capped, at the 24 pixels of the search buttons.
QPushButton* replaceButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedWidth(80);
    button->setMaximumHeight(24);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The minimum width keeps a field usable when the splitter is dragged towards it.
QLineEdit* field(QWidget* parent, const QString& name, const QString& placeholder)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(120);
    edit->setClearButtonEnabled(true);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

// Every child gets a parent here, directly or through its layout, so Qt deletes them with the bar
// and the member pointers own nothing.
FindAndReplaceWidget::FindAndReplaceWidget(QWidget* parent)
    : InitWidget(parent)
{
    setObjectName(QStringLiteral("FindAndReplaceWidget"));
    resize(293, 58);
    // Equal minimum and maximum fix the height at 58, whatever the surrounding layout offers; the
    // width of 293 is only a starting size.
    setMinimumHeight(58);
    setMaximumHeight(58);
    setWindowTitle(QStringLiteral("查找替换"));

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(2);
    // Without this the user could drag the handle until the fields or the buttons vanish.
    splitter->setChildrenCollapsible(false);
    mainLayout->addWidget(splitter);

    auto* verticalLayoutWidget = new QWidget(splitter);
    verticalLayoutWidget->setObjectName(QStringLiteral("verticalLayoutWidget"));
    auto* editLayout = new QVBoxLayout(verticalLayoutWidget);
    editLayout->setObjectName(QStringLiteral("editLayout"));
    editLayout->setSpacing(0);
    editLayout->setContentsMargins(0, 0, 0, 0);
    searchEdit = field(verticalLayoutWidget, QStringLiteral("searchEdit"), QStringLiteral("待搜索文本"));
    replaceEdit = field(verticalLayoutWidget, QStringLiteral("replaceEdit"), QStringLiteral("待替换文本"));
    editLayout->addWidget(searchEdit);
    editLayout->addWidget(replaceEdit);
    splitter->addWidget(verticalLayoutWidget);

    auto* functionWidget = new QWidget(splitter);
    functionWidget->setObjectName(QStringLiteral("functionWidget"));
    auto* functionLayout = new QVBoxLayout(functionWidget);
    functionLayout->setObjectName(QStringLiteral("functionLayout"));
    functionLayout->setSpacing(0);
    functionLayout->setContentsMargins(0, 0, 0, 0);

    // Created without a parent; addLayout() below hands it to functionLayout, which then owns it.
    // replaceLayout follows the same pattern.
    auto* searchLayout = new QHBoxLayout();
    searchLayout->setObjectName(QStringLiteral("searchLayout"));
    searchLayout->setSpacing(2);
    searchDown = searchButton(functionWidget, QStringLiteral("searchDown"), QStringLiteral("向下查找"),
                              QStringLiteral(":/res/svg/ic_search_down.svg"));
    searchUp = searchButton(functionWidget, QStringLiteral("searchUp"), QStringLiteral("向上查找"),
                            QStringLiteral(":/res/svg/ic_search_up.svg"));
    searchCount = new QLabel(QStringLiteral("0 个结果"), functionWidget);
    searchCount->setObjectName(QStringLiteral("searchCount"));
    searchCount->setMinimumWidth(80);
    searchCount->setAlignment(Qt::AlignCenter);
    closeButton = new SvgToolButton(functionWidget);
    closeButton->setObjectName(QStringLiteral("close"));
    closeButton->setFixedSize(24, 24);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setToolTip(QStringLiteral("关闭"));
    closeButton->setIconSize(QSize(14, 14));
    closeButton->setSvgFile(QStringLiteral(":/res/svg/ic_close.svg"));
    searchLayout->addWidget(searchDown);
    searchLayout->addWidget(searchUp);
    searchLayout->addWidget(searchCount);
    // The stretch takes the spare width, which keeps the close button at the right edge while the
    // bar is widened.
    searchLayout->addStretch();
    searchLayout->addWidget(closeButton);
    functionLayout->addLayout(searchLayout);

    auto* replaceLayout = new QHBoxLayout();
    replaceLayout->setObjectName(QStringLiteral("replaceLayout"));
    replaceLayout->setSpacing(2);
    // The leading :: is needed: inside the class the plain name means the member button, which
    // hides the helper function.
    replaceButton = ::replaceButton(functionWidget, QStringLiteral("replace"), QStringLiteral("替换"));
    replaceAll = ::replaceButton(functionWidget, QStringLiteral("replaceAll"), QStringLiteral("全部替换"));
    replaceLayout->addWidget(replaceButton);
    replaceLayout->addWidget(replaceAll);
    replaceLayout->addStretch();
    functionLayout->addLayout(replaceLayout);
    splitter->addWidget(functionWidget);
}

// Must run once only: a second run would connect everything again, and one click on replace would
// then emit two replace signals.
void FindAndReplaceWidget::init()
{
    connect(closeButton, &SvgToolButton::clicked, this, &FindAndReplaceWidget::hide);
    // A signal connected to a signal: each change of the field goes straight out, including a
    // change made by setText().
    connect(searchEdit, &QLineEdit::textChanged, this, &FindAndReplaceWidget::searchTextChanged);
    connect(searchDown, &SvgPushButton::clicked, this, [this] { emit searchText(false, false); });
    connect(searchUp, &SvgPushButton::clicked, this, [this] { emit searchText(true, false); });
    // The replacement is read at the click, so edits made to the field beforehand need no signal
    // of their own.
    connect(replaceButton, &QPushButton::clicked, this, [this] { emit replace(replaceEdit->text(), false); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { emit replace(replaceEdit->text(), true); });
}

// show() and hide() end up here too, because QWidget routes them through this virtual; that is how
// the close button also clears the search. The order on hiding matters to listeners: the empty
// search text goes out before onHide(). Calling it with the state unchanged sends the signals
// again.
void FindAndReplaceWidget::setVisible(bool visible)
{
    InitWidget::setVisible(visible);
    emit searchTextChanged(visible ? searchEdit->text() : QString());
    if (visible) {
        searchEdit->setFocus();
    } else {
        emit onHide();
    }
}

void FindAndReplaceWidget::setFindCount(int count)
{
    searchCount->setText(QStringLiteral("%1 个结果").arg(count));
}

void FindAndReplaceWidget::setSearchText(const QString& text)
{
    searchEdit->setText(text);
    // QLineEdit reports textChanged only when the text differs, so setting the same text again
    // would send nothing without this line. When the text does differ, this signal comes after the
    // field's own, so a hidden bar still ends on an empty search.
    emit searchTextChanged(shownSearchText());
}

QString FindAndReplaceWidget::shownSearchText() const
{
    // isHidden() looks at the bar's own state, not at its parents: a bar that was shown on a page
    // now out of sight still yields its text.
    return isHidden() ? QString() : searchEdit->text();
}
