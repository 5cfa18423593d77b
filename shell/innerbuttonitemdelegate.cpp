/*
 * Paints template buttons into view items and turns mouse events over them into clicks. Painting
 * and hit testing both ask buttonProperties() for the placement and computeRealRect() for the
 * rectangle, so a button reacts where it is drawn. editorEvent() records hovering, pressed and the
 * mouse buttons, and paintInnerButton() reads the last two together with the live cursor position.
 * That state is held once per delegate, not per item; the cursor decides which button shows it.
 */
#include "shell/innerbuttonitemdelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

// The cursor in the coordinates of the item rectangles: a view's items lie in its viewport.
QPoint cursorIn(const QWidget* widget)
{
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        return view->viewport()->mapFromGlobal(QCursor::pos());
    }
    // Without a widget there is nothing to map to, and (-1, -1) lies outside a rectangle that
    // starts at 0 or beyond.
    return widget ? widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
}

} // namespace

InnerButtonItemDelegate::InnerButtonItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void InnerButtonItemDelegate::addButton(QAbstractButton* button)
{
    // Just the pointer is stored: the delegate does not take ownership, so the button must outlive
    // its place in the list.
    buttons.append(button);
}

void InnerButtonItemDelegate::removeAt(qsizetype i)
{
    // Does not delete the button. Those behind it move up, so number 2 becomes 1 after
    // removeAt(1), and subclasses that place buttons by number must follow. i must be a valid
    // position.
    buttons.removeAt(i);
}

QAbstractButton* InnerButtonItemDelegate::buttonAt(qsizetype i) const
{
    return buttons.at(i);
}

QList<QAbstractButton*> InnerButtonItemDelegate::innerButtons() const
{
    return buttons;
}

ButtonProperties InnerButtonItemDelegate::buttonProperties(qsizetype, const QStyleOptionViewItem&,
                                                           const QModelIndex&) const
{
    // The same default for every number, so two buttons would lie on top of each other unless a
    // subclass places them.
    return ButtonProperties();
}

// Uses nothing of option but its rectangle. Right wins over horizontal centre and bottom over
// vertical centre when both flags are set. For an item at left 0 with width 200 and a button 60
// wide, centring with x 0 gives 0 + 100 - 30 = 70, while right alignment with x 10 gives 200 - 69
// = 131. When centred, x and y shift the button away from the middle; when right or bottom
// aligned, larger values move it inwards.
QRect InnerButtonItemDelegate::computeRealRect(const QStyleOptionViewItem& option,
                                               const ButtonProperties& properties) const
{
    const QRect& item = option.rect;
    const QRect& button = properties.rect;
    int left = item.left() + button.x();
    if (properties.alignment & Qt::AlignRight) {
        left = item.left() + item.width() - (button.x() + button.width() - 1);
    } else if (properties.alignment & Qt::AlignHCenter) {
        left = item.left() + button.x() + item.width() / 2 - button.width() / 2;
    }
    int top = item.top() + button.y();
    if (properties.alignment & Qt::AlignBottom) {
        top = item.top() + item.height() - (button.y() + button.height() - 1);
    } else if (properties.alignment & Qt::AlignVCenter) {
        top = item.top() + button.y() + item.height() / 2 - button.height() / 2;
    }
    return QRect(QPoint(left, top), button.size());
}

void InnerButtonItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // The item goes first, as its background would otherwise cover the buttons.
    QStyledItemDelegate::paint(painter, option, index);
    paintInnerButton(painter, option, index);
}

void InnerButtonItemDelegate::paintInnerButton(QPainter* painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    const QPoint cursor = cursorIn(option.widget);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QAbstractButton* button = buttons.at(i);
        QStyleOptionButton buttonOption;
        buttonOption.initFrom(button);
        const ButtonProperties properties = buttonProperties(i, option, index);
        if (!properties.visible) {
            continue;
        }
        // The hook runs between initFrom() and the lines below. Text, icon size and rectangle are
        // overwritten afterwards, so changing them in the hook has no effect; the icon and the
        // button features are not touched here and stay as the hook leaves them.
        beforePaintInnerButton(i, buttonOption, option, index);
        buttonOption.text = button->text();
        buttonOption.iconSize = button->iconSize();
        buttonOption.rect = computeRealRect(option, properties);
        if (properties.enabled) {
            buttonOption.state |= QStyle::State_Enabled;
            if (buttonOption.rect.contains(cursor)) {
                buttonOption.state |= QStyle::State_MouseOver;
                // pressed alone does not name a button; the shade goes to the one under the cursor
                // while the left button is held.
                if (pressed && lastMouseButtons.testFlag(Qt::LeftButton)) {
                    buttonOption.state |= QStyle::State_Sunken;
                }
            }
        } else {
            buttonOption.state &= ~QStyle::State_Enabled;
        }
        // The view's style draws the button, so it matches its surroundings. The template goes
        // along as the widget, which is where a style sheet style looks up its rules.
        const QStyle* style = option.widget ? option.widget->style() : button->style();
        style->drawControl(QStyle::CE_PushButton, &buttonOption, painter, button);
    }
}

bool InnerButtonItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                          const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove) {
        // Key and other events keep the standard handling. Mouse events do not reach the base
        // class from here, so its toggling of check boxes by click does not take place.
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // buttons() tells what is still held after the event, so letting go of the left button alone
    // leaves this empty.
    lastMouseButtons = mouse->buttons();
    if (index.isValid() && !buttons.isEmpty()) {
        QStyleOptionViewItem hovered = option;
        // Subclasses may show buttons just for the hovered item; the flag makes them answer as
        // they would for an item under the mouse.
        hovered.state |= QStyle::State_MouseOver;
        const QPoint cursor = cursorIn(option.widget);
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const ButtonProperties properties = buttonProperties(i, hovered, index);
            if (!properties.visible) {
                continue;
            }
            if (computeRealRect(option, properties).contains(cursor)) {
                if (type == QEvent::MouseButtonRelease) {
                    pressed = false;
                    if (mouse->button() == Qt::LeftButton) {
                        emit onInnerButtonClicked(index, i);
                    }
                    return true;
                }
                if (type == QEvent::MouseButtonPress) {
                    pressed = true;
                    return true;
                }
                // Returning true has Qt's item view repaint the item, which brings up the hover
                // shade. Further moves with hovering set are not reported as handled and cause no
                // repaint here.
                if (!hovering) {
                    hovering = true;
                    return true;
                }
            } else if (hovering) {
                hovering = false;
                pressed = false;
                lastMouseButtons = Qt::NoButton;
                return true;
            }
        }
    }
    // A release away from the buttons still ends the press, so that no button is drawn sunken
    // later.
    if (type == QEvent::MouseButtonRelease) {
        pressed = false;
        return true;
    }
    return false;
}
