/*
 * Draws volume and chapter rows and places the editor for renaming them. paint() fetches a row's
 * values in one call, then trims the row's rectangle from both ends as it draws icons and figures,
 * so that the name gets the width left over. The insets of 40 and 45 pixels occur both there and
 * in updateEditorGeometry() and must change together, or the editor no longer covers the name.
 * tintIcons() fills the pixmaps that paint() draws.
 */
#include "catalogue/chapterlistdelegate.h"

#include "catalogue/cataloguelistmodel.h"
#include "core/constants.h"

#include <QLineEdit>
#include <QPainter>

ChapterListDelegate::ChapterListDelegate(QObject* parent)
    : CatalogueItemDelegate(parent)
{
}

void ChapterListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        return;
    }
    // The code below reads this array by position, so a role added or moved here shifts the
    // numbers used there.
    QModelRoleData roles[] = {QModelRoleData(CatalogueListModel::GroupRole),
                              QModelRoleData(CatalogueListModel::NameRole),
                              QModelRoleData(CatalogueListModel::WordsRole),
                              QModelRoleData(CatalogueListModel::ChildrenRole),
                              QModelRoleData(CatalogueListModel::CloudRole),
                              QModelRoleData(CatalogueListModel::ExpandedRole)};
    index.multiData(roles);
    // A row without a name is left unpainted. Both early returns come before save(), which keeps
    // save() and restore() paired.
    if (!roles[1].data().isValid()) {
        return;
    }
    const bool volume = roles[0].data().toBool();
    const QString name = roles[1].data().toString();
    const qint64 words = roles[2].data().toLongLong();
    const CloudState state = roles[4].data().value<CloudState>();

    painter->save();
    QRect r = beginRow(painter, option);
    const int top = iconTop(r);
    // The option may come without a widget; its own font then serves.
    const QFont widgetFont = option.widget ? option.widget->font() : option.font;
    painter->setFont(widgetFont);
    if (volume) {
        const bool expanded = roles[5].data().toBool();
        painter->drawPixmap(r.left(), top, expanded ? downArrow : rightArrow);
        r.setLeft(r.left() + 20);
        painter->drawPixmap(r.left(), top, expanded ? folderOpen : folderClose);
        r.setLeft(r.left() + 20);
        const CloudIcon cloud = CloudIcon::forVolume(state);
        drawCloudIcon(painter, cloud, QPoint(r.right() - iconSize.width(), top));
        // The 26 pixels are given up only when there is an icon; otherwise the count box moves
        // right into that space.
        if (cloud.kind != CloudIcon::None) {
            r.setRight(r.right() - 26);
        }
        const int boxWidth = drawCountBox(painter, r, words);
        r.setRight(r.right() - boxWidth - 10);

        QFont font = widgetFont;
        font.setPixelSize(10);
        painter->setFont(font);
        painter->setOpacity(0.6);
        const QString number = QString::number(roles[3].data().toInt());
        painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, number);
        // Measured while the 10 pixel font is still set, since fontMetrics() follows the painter's
        // current font. The 0.6 opacity also covers the chapter icon drawn next.
        r.setRight(r.right() - painter->fontMetrics().horizontalAdvance(number));
        painter->drawPixmap(r.right() - iconSize.width(), top, chapterIcon);
        r.setRight(r.right() - iconSize.width());
    } else {
        r.setLeft(r.left() + 25);
        painter->drawPixmap(r.left(), top, chapterIcon);
        r.setLeft(r.left() + 20);
        const int boxWidth = drawCountBox(painter, r, words);
        r.setRight(r.right() - boxWidth - 4);
        // Placed at x = 10 in the painter's coordinates, not relative to r, so it takes no width
        // from the name.
        drawCloudIcon(painter, CloudIcon::forChapter(state), QPoint(10, top));
    }
    // The volume branch leaves a small font and reduced opacity behind; both are reset before the
    // name is measured and drawn.
    painter->setFont(widgetFont);
    painter->setOpacity(1.0);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, r.right() - r.left() + 1));
    painter->restore();
}

QSize ChapterListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = CatalogueItemDelegate::sizeHint(option, index);
    return QSize(base.width() - 10, 30);
}

void ChapterListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    const QRect r = option.rect;
    const bool volume = index.data(CatalogueListModel::GroupRole).toBool();
    const int left = r.left() + (volume ? 40 : 45);
    editor->move(left, r.top() + 2);
    // In a row 30 high with top 0 and bottom 29, the editor starts at 2 and is 29 - 0 - 3 = 26
    // high, leaving 2 pixels free above and below.
    editor->setFixedSize(r.right() - left - 4, r.bottom() - r.top() - 3);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setMaxLength(30);
    }
}

// Const like paint(), hence the mutable pixmaps. An icon added to paint() has to be filled here
// too.
void ChapterListDelegate::tintIcons(const QColor& color) const
{
    rightArrow = tinted(Constants::SVG_RIGHT_ARROW_PATH, color);
    downArrow = tinted(Constants::SVG_DOWN_ARROW_PATH, color);
    folderClose = tinted(Constants::SVG_FOLDER_CLOSE_PATH, color);
    folderOpen = tinted(Constants::SVG_FOLDER_OPEN_PATH, color);
    chapterIcon = tinted(Constants::SVG_CHAPTER_PATH, color);
}

QString ChapterListDelegate::chapterRetitleFailure() const
{
    return QStringLiteral("修改章节名称失败：");
}
