#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

class QAbstractItemView;
class SvgToolButton;

// One row of a follows or fans page, 160 x 60: the avatar (the cached head, else the
// default head), the name (the id when empty; red or rainbow by membership), "● 在线" or
// "● 离线", and on the fans page, for a fan not followed back, a follow button painted
// 24 x 24 at (-34, 18) from the row's top-right corner. The button borrows its look from
// a hidden template button "followButton" (a child of the view, so the page's style sheet
// reaches it); a left click on it emits onButtonClicked. GUI thread only.
class FollowsAndFansListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FollowsAndFansListDelegate(QAbstractItemView* view);
    ~FollowsAndFansListDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the button stands in a row of that rectangle.
    static QRect buttonRect(const QRect& row);
    // Whether a row shows the follow button: a fan not followed back.
    static bool showsButton(const QModelIndex& index);

signals:
    void onButtonClicked(const QModelIndex& index, int button);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPointer<SvgToolButton> followButton;
    int lastEventType = 0;
    bool pressed = false;
    int lastButtons = 0;
    QList<QRect> buttonRects{QRect(QPoint(-34, 18), QPoint(-11, 41))};
    QList<QPointer<SvgToolButton>> buttons;
    QList<bool> hovered{false};
};
