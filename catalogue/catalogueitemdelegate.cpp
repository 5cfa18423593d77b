/*
 * Paints the shared parts of rows for volumes and chapters and renames them in place. For
 * painting, beginRow comes first: it settles the tint and the pen that the icon drawing after it
 * relies on. For renaming, the line edit is filled from the row's name, and on commit the object
 * behind the row is renamed in a transaction on its book's master file. A failure travels up as a
 * thrown QString to setModelData, which shows it and returns before the row's figures are
 * refreshed.
 */
#include "catalogue/catalogueitemdelegate.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "catalogue/catalogueobjects.h"
#include "catalogue/cataloguelistmodel.h"
#include "core/utils.h"
#include "shell/toastdialog.h"
#include "store/transutil.h"

#include <QApplication>
#include <QDebug>
#include <QLineEdit>
#include <QPainter>

const QSize CatalogueItemDelegate::iconSize(16, 16);

namespace {

const QString PLACEHOLDER = QStringLiteral("#333333");
const int COUNT_PIXEL_SIZE = 9;

// The name back in memory without writing, as the file still has it.
void restoreName(OneSubsection& volume, const QString& name)
{
    // The call is qualified with the base class so that it bypasses the setName that retitle ran
    // in the transaction.
    volume.GvSub::setName(name);
}

void restoreName(OneChapter& chapter, const QString& name)
{
    chapter.GvChapter::setName(name);
}

// Writes the new name inside a transaction of its own, so that a failed row write comes
// back as the thrown reason; the object then keeps its old name and time.
template <typename Object>
void retitle(Object& object, const QString& name)
{
    const QSharedPointer<OneBook> book = object.getOneBook();
    if (!book) {
        throw QStringLiteral("书籍已关闭");
    }
    QString oldName;
    QDateTime oldTime;
    {
        // Name and time are read under one lock, and the scope releases it before the transaction
        // starts.
        ModelLocker locker(book);
        oldName = object.name();
        oldTime = object.updatedAt();
    }
    try {
        TransUtil::transaction(book->getMaster().file, [&] { object.setName(name); });
    } catch (const QString&) {
        // Memory is put back under the lock again, then the same reason is rethrown so that
        // setModelData can show it.
        ModelLocker locker(book);
        restoreName(object, oldName);
        object.setUpdatedAt(oldTime);
        throw;
    }
}

} // namespace

CatalogueItemDelegate::CatalogueItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* CatalogueItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return new QLineEdit(parent);
}

void CatalogueItemDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // deleteLater leaves the deletion to the event loop, so an editor still handling an event is
    // not destroyed beneath it.
    Q_UNUSED(index)
    editor->deleteLater();
}

void CatalogueItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) {
        return;
    }
    // NameRole is read because CatalogueListModel gives no value for Qt::EditRole.
    edit->setText(index.data(CatalogueListModel::NameRole).toString());
}

void CatalogueItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || !index.isValid()) {
        return;
    }
    const QString text = edit->text();
    if (text.isEmpty()) {
        return;
    }
    const QVariant item = index.data(Qt::UserRole);
    // Set before each retitle so the catch can put it before the reason, as in "修改分卷名称失败：书籍已关闭".
    QString failure;
    try {
        if (const QSharedPointer<OneSubsection> volume = CatalogueObjects::volumeOf(item)) {
            failure = QStringLiteral("修改分卷名称失败：");
            retitle(*volume, text);
        } else if (const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(item)) {
            // A title of nothing but characters that titles cannot hold counts as empty.
            if (BookManager::fixFilename(text).isEmpty()) {
                // The fixed form serves only as a test; the chapter is given the text as typed.
                return;
            }
            failure = chapterRetitleFailure();
            retitle(*chapter, text);
        }
    } catch (const QString& reason) {
        qCritical() << "CatalogueItemDelegate::setModelData:" << reason;
        ToastDialog::error(editor->parentWidget(), failure + reason);
        return;
    }
    // CatalogueListModel declares no Q_OBJECT, so qobject_cast cannot be used here.
    if (auto* list = dynamic_cast<CatalogueListModel*>(model)) {
        list->refreshRow(index.row());
    }
}

QRect CatalogueItemDelegate::beginRow(QPainter* painter, const QStyleOptionViewItem& option) const
{
    // The painter may come from a row that ended in drawCountBox, which leaves the opacity at 0.6.
    painter->setOpacity(1.0);
    if (!option.widget || option.widget->isEnabled()) {
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    }
    const QColor color = option.palette.brush(option.palette.currentColorGroup(), QPalette::Text).color();
    // tint starts as an invalid colour, so the first row painted differs from it and renders the
    // icons.
    if (color != tint) {
        tint = color;
        tintIcons(color);
    }
    painter->setPen(tint);
    return option.rect.adjusted(5, 0, -5, 0);
}

int CatalogueItemDelegate::iconTop(const QRect& rect)
{
    // A row with top 40 and height 36 gives 40 + 18 - 8 = 50.
    return rect.top() + rect.height() / 2 - iconSize.height() / 2;
}

int CatalogueItemDelegate::drawCountBox(QPainter* painter, const QRect& rect, qint64 count)
{
    // The smaller font must be set before the number is measured. It stays on the painter
    // afterwards, as does the opacity of 0.6.
    QFont font = painter->font();
    font.setPixelSize(COUNT_PIXEL_SIZE);
    painter->setFont(font);
    const QString number = QString::number(count);
    const int width = painter->fontMetrics().horizontalAdvance(number);
    // With rect.top() 0 and height 36, top is 18 - 4 = 14 and the box runs from y 12 to 24. It
    // reaches 2 pixels past rect on the right, which fits in the margin of 5 that beginRow takes
    // off.
    const int top = rect.top() + rect.height() / 2 - COUNT_PIXEL_SIZE / 2;
    painter->setOpacity(0.2);
    painter->drawRect(QRect(QPoint(rect.right() - width - 2, top - 2), QPoint(rect.right() + 2, top + COUNT_PIXEL_SIZE + 1)));
    painter->setOpacity(0.6);
    painter->drawText(rect, Qt::AlignRight | Qt::AlignVCenter, number);
    return width;
}

void CatalogueItemDelegate::drawCloudIcon(QPainter* painter, const CloudIcon& icon, const QPoint& point) const
{
    if (icon.kind == CloudIcon::None) {
        return;
    }
    painter->setOpacity(icon.opacity);
    // Uses the tint that the last beginRow stored, so the row must have been started first.
    painter->drawPixmap(point, icon.pixmap(tint, iconSize));
    painter->setOpacity(1.0);
}

QPixmap CatalogueItemDelegate::tinted(const QString& path, const QColor& color)
{
    return Utils::changeSvgColor(path, color, iconSize, PLACEHOLDER);
}
