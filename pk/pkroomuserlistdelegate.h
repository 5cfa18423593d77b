#pragma once

#include "shell/innerbuttonitemdelegate.h"

#include <QColor>
#include <QHash>
#include <QPixmap>

// Paints a member row of a PK room from PkRoomUserListModel's roles: the head image in a
// circle (the cached one, else the default head), the name, and small tags: "%1 字" with
// the typed count while the contest runs, "房主" on the owner's row, and before the start
// "已准备" or "未准备" on the other rows. Rows are 100 x 40.
//
// With buttons, a hovered row shows inner buttons at its right edge: 0 "查看资料" on every
// row but the viewer's own, and 1 "踢出" left of the edge when the viewer may remove that
// member (the owner, before the start); the profile button then stands directly left of
// it. The templates are hidden children of the parent (the view), so its sheet styles
// them ("userDetailButton", "tickButton"). GUI thread only.
class PkRoomUserListDelegate : public InnerButtonItemDelegate
{
    Q_OBJECT
public:
    enum Button { UserDetailButton = 0, TickButton = 1 };

    explicit PkRoomUserListDelegate(QWidget* parent);
    PkRoomUserListDelegate(bool showButtons, QWidget* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    ButtonProperties buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const override;

protected:
    void beforePaintInnerButton(qsizetype i, QStyleOptionButton& buttonOption, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const override;

private:
    // The head of a row, 28 x 29 at that pixel ratio: one pixel below the top, a faint
    // circle of the text colour and clipped to it the user's head image (the row's), or
    // the default head at half opacity. Made once per picture, colour and ratio.
    QPixmap headPicture(qint64 userId, const QPixmap& head, const QColor& color, qreal ratio) const;
    // Draws one tag at x on the middle line c; returns the tag's text width.
    static int drawTag(QPainter* painter, int x, int c, const QString& text, int padding, const QColor& fill);

    bool showButtons;
    struct HeadPicture {
        qint64 sourceKey = 0;
        QColor color;
        qreal ratio = 0;
        QPixmap picture;
    };
    mutable QHash<qint64, HeadPicture> headPictures; // by user id; 0 holds the default head's
};
