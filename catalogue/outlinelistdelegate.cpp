/*
 * Lays out an outline row from both ends: the outline icon takes the left, the cloud icon and the
 * count box take the right, and the name is elided into what remains. The rename editor is placed
 * over that name area. The icon is a pixmap stored by tintIcons and only read by paint.
 */
#include "catalogue/outlinelistdelegate.h"

#include "catalogue/cataloguelistmodel.h"
#include "core/constants.h"

#include <QLineEdit>
#include <QPainter>

OutlineListDelegate::OutlineListDelegate(QObject* parent)
    : CatalogueItemDelegate(parent)
{
}

void OutlineListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        return;
    }
    QModelRoleData roles[] = {QModelRoleData(CatalogueListModel::NameRole),
                              QModelRoleData(CatalogueListModel::WordsRole),
                              QModelRoleData(CatalogueListModel::CloudRole)};
    index.multiData(roles);
    if (!roles[0].data().isValid()) {
        return;
    }
    painter->save();
    QRect r = beginRow(painter, option);
    const int top = iconTop(r);
    painter->setFont(QFont());
    r.setLeft(r.left() + 5);
    painter->drawPixmap(r.left(), top, outlineIcon);
    r.setLeft(r.left() + 18);
    const CloudIcon cloud = CloudIcon::forOutline(roles[2].data().value<CloudState>());
    if (cloud.kind != CloudIcon::None) {
        drawCloudIcon(painter, cloud, QPoint(r.right() - iconSize.width(), top));
        r.setRight(r.right() - 26);
    }
    const int boxWidth = drawCountBox(painter, r, roles[1].data().toLongLong());
    // If the row spans x 0 to 199, the name starts at 23; a cloud icon moves the right edge to 173
    // and a 40 pixel box moves it on to 131, leaving 109 pixels for the name.
    r.setRight(r.right() - boxWidth - 2);

    painter->setFont(QFont());
    painter->setOpacity(1.0);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(roles[0].data().toString(), Qt::ElideRight,
                                                        r.right() - r.left() + 1));
    painter->restore();
}

QSize OutlineListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(CatalogueItemDelegate::sizeHint(option, index).width(), 30);
}

void OutlineListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    Q_UNUSED(index)
    const QRect r = option.rect;
    // For a row of 200 by 30 pixels at the origin the editor is 170 by 26 and covers x 25 to 194
    // and y 2 to 27, so a margin of the row stays visible around it.
    editor->move(r.left() + 25, r.top() + 2);
    editor->setFixedSize(r.right() - r.left() - 29, r.bottom() - r.top() - 3);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setMaxLength(30);
    }
}

// Until this has run, outlineIcon is a null pixmap and paint draws no icon. The member is mutable
// because this override is const.
void OutlineListDelegate::tintIcons(const QColor& color) const
{
    outlineIcon = tinted(Constants::SVG_OUTLINE_PATH, color);
}

QString OutlineListDelegate::chapterRetitleFailure() const
{
    return QStringLiteral("修改大纲名称失败：");
}
