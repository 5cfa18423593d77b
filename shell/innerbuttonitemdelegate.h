#pragma once

#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

class QAbstractButton;
class QStyleOptionButton;

// Where one inner button of one item stands. rect holds the button's size and its offset
// from the item's edge that the alignment picks (AlignRight, AlignHCenter, AlignBottom and
// AlignVCenter are honoured; anything else means left and top).
struct ButtonProperties {
    QRect rect{0, 0, 60, 28};
    Qt::Alignment alignment = Qt::AlignLeft;
    bool visible = true;
    bool enabled = true;
};

// Push buttons painted inside every item of a list, without a widget per item. Each
// button copies its text, icon, icon size, palette and font from a hidden template
// button; a subclass places them per item (buttonProperties) and completes the style
// option before painting (beforePaintInnerButton). A left release inside a visible
// button emits onInnerButtonClicked(index, button number), wherever the press happened
// and even for a disabled button. Hover and press shades follow the mouse cursor.
// GUI thread only.
class InnerButtonItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit InnerButtonItemDelegate(QObject* parent = nullptr);

    // The button's number is its position in the list.
    void addButton(QAbstractButton* button);
    void removeAt(qsizetype i);
    QAbstractButton* buttonAt(qsizetype i) const;
    QList<QAbstractButton*> innerButtons() const;

    // The button's rectangle in the coordinates of option.rect (the view's viewport).
    QRect computeRealRect(const QStyleOptionViewItem& option, const ButtonProperties& properties) const;
    // Paints the visible buttons of one item; subclasses painting their own item call it last.
    void paintInnerButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void onInnerButtonClicked(const QModelIndex& index, qsizetype innerButtonIndex);

protected:
    virtual void beforePaintInnerButton(qsizetype i, QStyleOptionButton& buttonOption,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) const = 0;
    virtual ButtonProperties buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const;

private:
    QList<QAbstractButton*> buttons;
    bool hovering = false;
    bool pressed = false;
    Qt::MouseButtons lastMouseButtons;
};
