#pragma once

#include "shell/innerbuttonitemdelegate.h"

#include <QColor>
#include <QHash>
#include <QPixmap>

class QPainterPath;
class QTextDocument;
class SvgPushButton;

// Paints the rows of a ChatDialogListModel in a list view, by content type:
//  - 0 text: avatar (34 x 34 at the left for others, at the right for the viewer), tail and
//    a bubble of the laid-out plain text, wrapped at two thirds of the view (at least 200
//    wide); other users' names above their bubbles when the model shows names;
//  - 3 room invitation: the same frame around a 320 x 120 card with a join button (inner
//    button 0, "立即加入", only on other users' invitations; clicks come as
//    onInnerButtonClicked(index, 0));
//  - 100 contest result: a ranking card centred in the view;
//  - -1 time divider, -3 status line: one centred line;
//  - -2 system notice: its time, then a tinted box of the rendered Markdown, which loads
//    no images or other resources (NoticeDocument);
//  - anything else: an empty 100 x 50 row.
// Everything comes from the model's roles; the model keeps each row's laid-out text and
// parsed room, so repaints lay out nothing again. Text and notice rows may be made selectable: the view
// opens a label editor exactly over the painted text, and the row's text is not painted
// while it is open. GUI thread only.
class ChatDialogListDelegate : public InnerButtonItemDelegate
{
    Q_OBJECT
public:
    // The parent is the list view, which also parents the join button's hidden template.
    explicit ChatDialogListDelegate(QWidget* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void beforePaintInnerButton(qsizetype i, QStyleOptionButton& buttonOption, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const override;
    ButtonProperties buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const override;

private:
    void paintDialog(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintTextDialog(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                             const QRect& area) const;
    void paintPkInviteDialog(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                             const QRect& area) const;
    void paintPkRank(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintToastOrTimeDivider(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintNotice(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Whether a label editor shows the row's text (the painting leaves it out).
    bool hasEditor(const QTextDocument* layout) const;
    // Renders the three card icons again when the text colour changed.
    void refreshIcons(const QColor& color) const;

    // The row palette's text colour in the row's colour group.
    static QColor textColor(const QStyleOptionViewItem& option);

    SvgPushButton* enterPkRoomButton;
    mutable QColor iconColor;
    mutable QPixmap lockIcon;
    mutable QPixmap phoneIcon;
    mutable QPixmap computerIcon;
    // The laid-out texts a label editor shows, by editor. Kept by the row's layout rather
    // than its number, so rows added above an open label do not move the hidden text.
    mutable QHash<const QWidget*, const QTextDocument*> editorContents;
};
