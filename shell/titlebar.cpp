/*
 * Builds a strip with a title area and window buttons, and turns clicks and drags on it into calls
 * on a separately assigned parent window. Until setParentWindow() supplies that window, the button
 * handlers and dragging do nothing. The title area starts with an empty spacer, which the first
 * title widget or layout replaces. A drag remembers the cursor and window positions at the press,
 * and each mouse move derives the new position from them through moveToAllVisible().
 */
#include "shell/titlebar.h"

#include "core/utils.h"
#include "shell/visiblearea.h"
#include "widgets/svgpushbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Creates one of the three window buttons. They take no keyboard focus, so clicking one leaves the
// focus where the user was working.
SvgPushButton* menuButton(QWidget* parent, const QString& name, const QString& toolTip, const QString& svg)
{
    auto* button = new SvgPushButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setSvgFile(svg);
    button->setMinimumSize(40, 30);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(10, 10));
    return button;
}

} // namespace

TitleBar::TitleBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TitleBar"));
    resize(400, 40);
    setMinimumHeight(30);

    auto* barLayout = new QHBoxLayout(this);
    barLayout->setObjectName(QStringLiteral("_3"));
    barLayout->setSpacing(0);
    barLayout->setContentsMargins(0, 0, 0, 0);

    titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->setSpacing(0);
    // The placeholder that removePlaceholder() looks for, recognised by being a spacer item.
    titleLayout->addItem(new QSpacerItem(0, 0));
    barLayout->addLayout(titleLayout, 1);

    auto* menuButtonsLayout = new QVBoxLayout();
    menuButtonsLayout->setObjectName(QStringLiteral("menuButtonsLayout"));
    menuButtonsLayout->setSpacing(0);
    menuButtonsLayout->setContentsMargins(0, 0, 0, 0);
    auto* menuButtons = new QWidget(this);
    menuButtons->setObjectName(QStringLiteral("menuButtons"));
    menuButtons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    menuButtonsWidgetLayout = new QHBoxLayout(menuButtons);
    menuButtonsWidgetLayout->setObjectName(QStringLiteral("menuButtonsWidgetLayout"));
    menuButtonsWidgetLayout->setSpacing(0);
    menuButtonsWidgetLayout->setContentsMargins(0, 0, 0, 0);
    minButton = menuButton(menuButtons, QStringLiteral("minButton"), QStringLiteral("最小化"),
                           QStringLiteral(":/res/titlebar/icons/ic_min.svg"));
    maxButton = menuButton(menuButtons, QStringLiteral("maxButton"), QStringLiteral("最大化"),
                           QStringLiteral(":/res/titlebar/icons/ic_max.svg"));
    closeButton = menuButton(menuButtons, QStringLiteral("closeButton"), QStringLiteral("关闭"),
                             QStringLiteral(":/res/titlebar/icons/ic_close.svg"));
    menuButtonsWidgetLayout->addWidget(minButton);
    menuButtonsWidgetLayout->addWidget(maxButton);
    menuButtonsWidgetLayout->addWidget(closeButton);
    menuButtonsLayout->addWidget(menuButtons);
    // Takes up the spare height below the buttons, so they stay at the top when the bar is taller
    // than they are.
    menuButtonsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    barLayout->addLayout(menuButtonsLayout);

    buttons = {closeButton, maxButton, minButton};
    connect(minButton, &QPushButton::clicked, this, &TitleBar::onMinButtonClicked);
    connect(maxButton, &QPushButton::clicked, this, &TitleBar::onMaxButtonClicked);
    connect(closeButton, &QPushButton::clicked, this, &TitleBar::onCloseButtonClicked);

    setQss();
}

// Delegates first, so the buttons and layouts exist before the dialog's name, height and label are
// set. The label joins no layout here.
TitleBar::TitleBar(QWidget* parent, const QString& title)
    : TitleBar(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(30);
    label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("titleLabel"));
    label->setIndent(10);
}

// The flags are read once, so a later change to them needs another call. A null window leaves the
// buttons as they are.
void TitleBar::setParentWindow(QWidget* window)
{
    parentWindow = window;
    if (!window) {
        return;
    }
    const Qt::WindowFlags flags = window->windowFlags();
    // A window that may not be closed keeps its close button, greyed out, while the other two
    // disappear when not allowed.
    closeButton->setEnabled(flags.testFlag(Qt::WindowCloseButtonHint));
    maxButton->setVisible(flags.testFlag(Qt::WindowMaximizeButtonHint));
    minButton->setVisible(flags.testFlag(Qt::WindowMinimizeButtonHint));
}

// Acts on the three built-in buttons only, not on those added by insertTitleMenuButton(). A later
// setParentWindow() sets the maximise and minimise buttons by the flags again.
void TitleBar::setShowButtons(bool show)
{
    for (QWidget* button : std::as_const(buttons)) {
        button->setVisible(show);
    }
}

void TitleBar::removePlaceholder()
{
    for (int i = 0; i < titleLayout->count(); ++i) {
        QLayoutItem* item = titleLayout->itemAt(i);
        if (item->spacerItem()) {
            // takeAt() hands the item over to the caller, so it must be deleted here. The loop
            // ends at once because the removal shifts the remaining indexes.
            delete titleLayout->takeAt(i);
            return;
        }
    }
}

// Only the placeholder is removed; a widget set earlier stays and moves to the right of the new
// one.
void TitleBar::setTitleWidget(QWidget* widget)
{
    removePlaceholder();
    titleLayout->insertWidget(0, widget, 1);
}

void TitleBar::setTitleLayout(QLayout* layout)
{
    removePlaceholder();
    titleLayout->insertLayout(0, layout, 1);
}

void TitleBar::addTitleWidget(QWidget* widget)
{
    removePlaceholder();
    titleLayout->addWidget(widget, 0);
}

void TitleBar::addTitleLayout(QLayout* layout)
{
    removePlaceholder();
    titleLayout->addLayout(layout, 0);
}

void TitleBar::insertTitleMenuButton(QWidget* button)
{
    // The position is looked up at each call, so of several added buttons the latest stands
    // nearest to the minimise button.
    menuButtonsWidgetLayout->insertWidget(menuButtonsWidgetLayout->indexOf(minButton), button);
}

void TitleBar::setMovable(bool value)
{
    // Read only when the mouse is pressed, so a drag already under way continues.
    movable = value;
}

QList<QWidget*> TitleBar::getButtons() const
{
    return buttons;
}

QLabel* TitleBar::titleLabel() const
{
    return label;
}

void TitleBar::onMinButtonClicked()
{
    if (parentWindow) {
        parentWindow->showMinimized();
    }
}

void TitleBar::onMaxButtonClicked()
{
    // The flag is tested again because a double-click on the bar also ends up here, even when the
    // maximise button is hidden.
    if (!parentWindow || !parentWindow->windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) {
        return;
    }
    if (parentWindow->isMaximized()) {
        parentWindow->showNormal();
    } else {
        parentWindow->showMaximized();
    }
}

void TitleBar::onCloseButtonClicked()
{
    // With no receiver connected, the signal yields false and the window closes.
    if (emit requireClose()) {
        return;
    }
    if (parentWindow) {
        parentWindow->close();
    }
}

QPoint TitleBar::moveToAllVisible(QPoint target)
{
    if (!parentWindow) {
        return target;
    }
    const QRect area = VisibleArea::areaFor(parentWindow, target);
    // An area smaller than the bar itself cannot hold it, so the target is then used unchanged.
    if (area.width() < width() || area.height() < height()) {
        return target;
    }
    // The limit uses the window's whole frame, not just the bar.
    return VisibleArea::clamp(target, parentWindow->frameGeometry().size(), area);
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    dragging = movable && event->buttons().testFlag(Qt::LeftButton);
    if (parentWindow) {
        pressGlobalPos = event->globalPosition().toPoint();
        pressWindowPos = parentWindow->pos();
    }
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    QFrame::mouseMoveEvent(event);
    if (!parentWindow || !event->buttons().testFlag(Qt::LeftButton) || !dragging) {
        return;
    }
    // Measured from the press, not from the previous event, so a move held back at an edge adds no
    // drift. Pressed at (500, 20) with the window at (300, 10), a cursor at (540, 60) gives (340,
    // 50).
    const QPoint target = pressWindowPos + (event->globalPosition().toPoint() - pressGlobalPos);
    parentWindow->move(moveToAllVisible(target));
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends the drag; moves are ignored until another press starts one.
    dragging = false;
    QFrame::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    QFrame::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        onMaxButtonClicked();
    }
}

void TitleBar::setQss()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/titlebar.qss"));
}
