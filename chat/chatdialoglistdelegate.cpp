/*
 * Measures and paints the chat rows by their content type, and lays a label with selectable text
 * over message and notice rows while they are being edited. The text layout is a QTextDocument
 * that comes from the model and is shared by all steps: sizeHint sets its font and wrap width, and
 * painting and the editor's placement then rely on the resulting size. updateEditorGeometry
 * records which document an open label covers; the painters leave that text out until
 * destroyEditor removes the record. Positions in the paint methods and in updateEditorGeometry
 * must therefore agree.
 */
#include "chat/chatdialoglistdelegate.h"

#include "core/constants.h"
#include "core/utils.h"
#include "chat/chatdialoglistmodel.h"
#include "service/pkrecords.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"
#include "chat/noticedocument.h"
#include "store/chat/onechat.h"
#include "widgets/svgpushbutton.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <optional>

namespace {

constexpr int HEAD = 34;
constexpr int NAME_ROOM = 20; // extra height of another user's row when names are shown

// The row's content type, or nothing for a row without a content.
std::optional<qlonglong> typeOf(const QModelIndex& index)
{
    const QVariant type = index.data(ChatDialogListModel::TypeRole);
    return type.isValid() ? std::optional<qlonglong>(type.toLongLong()) : std::nullopt;
}

// Asks QFontInfo because QFont::pixelSize() is -1 for a font whose size was set in points.
int pixelSizeOf(const QFont& font)
{
    return QFontInfo(font).pixelSize();
}

// The width the text of a row may take: the view's contents, at least 200.
int widthBound(const QStyleOptionViewItem& option)
{
    return qMax(200, option.widget ? option.widget->contentsRect().width() : 0);
}

// The time of a divider or notice: hours and minutes today, else date and time.
QString timeText(const QDateTime& time)
{
    return time.date() == QDate::currentDate() ? time.toString(QStringLiteral("HH:mm"))
                                                : time.toString(Constants::DATE_FORMAT);
}

// The row's laid-out text in the row font; null for a row of another type.
QTextDocument* textDocument(const QModelIndex& index, const QFont& font)
{
    QTextDocument* document = index.data(ChatDialogListModel::LayoutRole).value<QTextDocument*>();
    // A new default font makes the document lay itself out again, so it is set only when it
    // differs.
    if (document && document->defaultFont() != font) {
        document->setDefaultFont(font);
    }
    return document;
}

// Draws at the painter's origin, so callers translate to the bubble first. The text colour comes
// from the palette, not from the painter's pen, and the cursor position of -1 means no caret.
void drawDocument(QPainter* painter, QTextDocument* document, const QStyleOptionViewItem& option)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    context.cursorPosition = -1;
    document->documentLayout()->draw(painter, context);
}

// Cuts fractions off just as sizeHint does, so the painted bubble and the label over it get the
// same size.
QSize documentSize(const QTextDocument* document)
{
    return QSize(int(document->size().width()), int(document->size().height()));
}

} // namespace

ChatDialogListDelegate::ChatDialogListDelegate(QWidget* parent)
    : InnerButtonItemDelegate(parent)
    , enterPkRoomButton(new SvgPushButton(parent))
{
    enterPkRoomButton->setObjectName(QStringLiteral("enterPkRoomButton"));
    enterPkRoomButton->setSvgFile(QStringLiteral(":/res/svg/ic_add.svg"));
    enterPkRoomButton->setText(QStringLiteral("立即加入"));
    // The widget itself stays hidden, since the button the user sees is painted into the
    // invitation rows.
    enterPkRoomButton->hide();
    addButton(enterPkRoomButton);
}

// Picks the palette group by the row's state, as the text is painted by hand: disabled rows, and
// rows in a window that is not active, get their own text colour.
QColor ChatDialogListDelegate::textColor(const QStyleOptionViewItem& option)
{
    QPalette::ColorGroup group = QPalette::Disabled;
    if (option.state & QStyle::State_Enabled) {
        group = (option.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
    }
    return option.palette.color(group, QPalette::Text);
}

// Does more than measure: it may change the font and wrap width of the row's document, which
// painting uses afterwards.
QSize ChatDialogListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<qlonglong> type = typeOf(index);
    if (!type) {
        return QSize(100, 50);
    }
    const int pixelSize = pixelSizeOf(option.font);
    QSize size(100, 50);
    switch (*type) {
    case OneChat::Text: {
        QTextDocument* document = textDocument(index, option.font);
        const int bound = widthBound(option);
        // A view 600 wide wraps at 400; the lower bound of 200 wraps at 133.
        const int wrap = int(bound / 3.0 + bound / 3.0);
        // Long texts wrap at two thirds of the view; the wrap width never grows back.
        if (document->size().width() > wrap) {
            document->setTextWidth(wrap);
        }
        // The extra 20 are 10 above and 10 below the bubble; updateEditorGeometry takes them off
        // again.
        size = QSize(int(document->size().width()), int(document->size().height() + 20));
        break;
    }
    case OneChat::PkInvite:
        // 140 is the card's 120 with 10 above and below; 380 has room for the 55 left of the card
        // and its width of 320.
        size = QSize(380, 140);
        break;
    case OneChat::PkRank: {
        const int viewWidth = option.widget ? option.widget->width() : option.rect.width();
        PkRoom room = index.data(ChatDialogListModel::RoomRole).value<PkRoom>();
        // Must equal the size paintPkRank draws: four users give a height of 180.
        return QSize(qMin(viewWidth / 5 * 4, 400), int(room.userList().size()) * 30 + 60);
    }
    case OneChat::TimeDivider:
    case OneChat::Toast:
        return QSize(100, pixelSize + 20);
    case OneChat::SystemNotice: {
        QTextDocument* document = textDocument(index, option.font);
        // Three quarters of the view, at most 500: 600 gives 450, and 800 gives 500. Unlike a
        // message, a notice is wrapped again whenever this differs, so it also widens with the
        // view.
        const int wrap = int(qMin(widthBound(option) * 0.25 * 3, 500.0));
        if (document->textWidth() != wrap) {
            document->setTextWidth(wrap);
        }
        // Above the box go the time line and a margin, pixelSize + 10, and 10 stay free below.
        // With a pixel size of 14 and a text 60 high the row is 94 high and the box runs from 24
        // to 84.
        return QSize(int(document->size().width()), int(document->size().height() + pixelSize + 20));
    }
    default:
        break;
    }
    // Results, dividers, toasts and notices have returned by now, as they are painted without a
    // sender's name; messages and invitations get here.
    if (!index.data(ChatDialogListModel::OwnRole).toBool() && index.data(ChatDialogListModel::ShowNamesRole).toBool()) {
        size.rheight() += NAME_ROOM;
    }
    return size;
}

void ChatDialogListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const std::optional<qlonglong> type = typeOf(index);
    if (!type) {
        return;
    }
    switch (*type) {
    case OneChat::Text:
    case OneChat::PkInvite:
        paintDialog(painter, option, index);
        break;
    case OneChat::PkRank:
        paintPkRank(painter, option, index);
        break;
    case OneChat::TimeDivider:
    case OneChat::Toast:
        paintToastOrTimeDivider(painter, option, index);
        break;
    case OneChat::SystemNotice:
        paintNotice(painter, option, index);
        break;
    default:
        break;
    }
}

// Draws the head and the bubble's tail, then leaves the painter at the row's corner, without a pen
// and with the bubble's brush set, for the method that fills the area. Both helpers depend on that
// state.
void ChatDialogListDelegate::paintDialog(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const bool invite = index.data(ChatDialogListModel::TypeRole).toLongLong() == OneChat::PkInvite;
    const bool own = index.data(ChatDialogListModel::OwnRole).toBool();
    const bool names = !own && index.data(ChatDialogListModel::ShowNamesRole).toBool();
    const int w = option.rect.width() - 1;
    const int h = option.rect.height() - 1;
    const QColor text = textColor(option);
    QColor faint = text;
    faint.setAlpha(20);

    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(faint);

    QPainterPath head;
    // The own head mirrors the other side's margin of 10: in a row 600 wide, w is 599 and the head
    // starts at 555.
    head.addRoundedRect(QRectF(own ? w - 44 : 10, 10, HEAD, HEAD), 5, 5);
    HeadPictures::paintHead(painter, head, index.data(UserLookRole::Head).value<QPixmap>(),
                            Utils::getDefaultHead(faint, HEAD));

    QRect area;
    if (!own) {
        int n = 0;
        if (names) {
            QFont font = option.font;
            font.setPixelSize(12);
            painter->setFont(font);
            painter->setPen(text);
            painter->drawText(QPoint(55, 12 + 5), index.data(UserLookRole::Name).toString());
            painter->setFont(option.font);
            painter->setPen(Qt::NoPen);
            // Makes room for the name: the tail goes down by 10, its tip from 30 to 40, and as n
            // is not zero the area starts at 26 instead of 10.
            n = 10;
        }
        const QPoint tail[] = {{47, 30 + n}, {55, 22 + n}, {55, 38 + n}};
        // The tail ends at x = 55, exactly where the bubble begins. The brush is translucent, so
        // an overlap would show as a darker strip.
        painter->drawPolygon(tail, 3);
        area = QRect(QPoint(55, n ? 26 : 10), QPoint(w - 10, h - 10));
    } else {
        painter->setBrush(QColor(0, 200, 0, 50));
        const QPoint tail[] = {{w - 47, 28}, {w - 55, 20}, {w - 55, 36}};
        painter->drawPolygon(tail, 3);
        area = QRect(QPoint(10, 10), QPoint(w - 55, h - 10));
    }
    if (invite) {
        paintPkInviteDialog(painter, option, index, area);
    } else {
        paintTextDialog(painter, option, index, area);
    }
    painter->restore();
    if (invite) {
        // Painted after the restore because it is given the option with the row's place in the
        // view, and the painter must no longer be shifted to the row.
        paintInnerButton(painter, option, index);
    }
}

void ChatDialogListDelegate::paintTextDialog(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index, const QRect& area) const
{
    QTextDocument* document = index.data(ChatDialogListModel::LayoutRole).value<QTextDocument*>();
    if (!document) {
        return;
    }
    const QSize size = documentSize(document);
    const bool own = index.data(ChatDialogListModel::OwnRole).toBool();
    // Own bubbles are set against the right of the area, others against its left; the width is
    // that of the text as sizeHint wrapped it.
    const QRect bubble(QPoint(own ? area.right() - size.width() : area.left(), area.top()), size);
    painter->setOpacity(1.0);
    painter->drawRoundedRect(bubble, 5, 5);
    // The bubble is still needed behind an open label, but the text is not: drawn here as well, it
    // would show twice.
    if (hasEditor(document)) {
        return;
    }
    painter->translate(bubble.topLeft());
    drawDocument(painter, document, option);
}

void ChatDialogListDelegate::paintToastOrTimeDivider(QPainter* painter, const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const
{
    const int w = option.rect.width() - 1;
    const int h = option.rect.height() - 1;
    const int pixelSize = pixelSizeOf(option.font);
    const QColor text = textColor(option);
    const bool status = index.data(ChatDialogListModel::TypeRole).toLongLong() == OneChat::Toast;
    const QString line = status ? index.data(ChatDialogListModel::TextRole).toString()
                                : timeText(index.data(ChatDialogListModel::TimeRole).toDateTime());

    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(option.font);
    const int textWidth = painter->fontMetrics().horizontalAdvance(line);
    // The middle sits slightly below the row's centre. With a pixel size of 14 the row is 34 high,
    // so h is 33 and middle 19; the toast's box then runs from 7 to 31 and the text's baseline
    // lies at 23.
    const int middle = (h + 5) / 2;
    if (status) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(text);
        painter->setOpacity(0.1);
        painter->drawRoundedRect(QRect(w / 2 - textWidth / 2 - 5, middle - pixelSize / 2 - 5, textWidth + 10,
                                       pixelSize + 10),
                                 2, 2);
        painter->setOpacity(1.0);
    } else {
        painter->setOpacity(0.5);
    }
    painter->setPen(text);
    painter->drawText(QPoint(w / 2 - textWidth / 2, middle + 4), line);
    painter->restore();
}

void ChatDialogListDelegate::paintNotice(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const int w = option.rect.width() - 1;
    const int pixelSize = pixelSizeOf(option.font);
    const QColor text = textColor(option);
    const QString header = timeText(index.data(ChatDialogListModel::TimeRole).toDateTime());

    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(option.font);
    painter->setPen(text);
    painter->setOpacity(0.5);
    const int textWidth = painter->fontMetrics().horizontalAdvance(header);
    painter->drawText(QPoint((w + 1) / 2 - textWidth / 2, pixelSize + 5), header);

    if (QTextDocument* document = index.data(ChatDialogListModel::LayoutRole).value<QTextDocument*>()) {
        const QSize size = documentSize(document);
        painter->setPen(Qt::NoPen);
        painter->setOpacity(0.1);
        painter->setBrush(text);
        // w + 1 is the full row width. updateEditorGeometry computes the same place for the label,
        // so moving the box means changing both.
        const QRect box(QPoint(int((w + 1 - document->size().width()) * 0.5), pixelSize + 10), size);
        painter->drawRoundedRect(box, 5, 5);
        painter->translate(box.topLeft());
        painter->setOpacity(1.0);
        if (!hasEditor(document)) {
            drawDocument(painter, document, option);
        }
    }
    painter->restore();
}

// Returning null tells the view that the row has no editor, so results, invitations, dividers and
// toasts cannot be opened.
QWidget* ChatDialogListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const
{
    const std::optional<qlonglong> type = typeOf(index);
    if (!type || (*type != OneChat::Text && *type != OneChat::SystemNotice)) {
        return nullptr;
    }
    return new QLabel(parent);
}

void ChatDialogListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* label = qobject_cast<QLabel*>(editor);
    const std::optional<qlonglong> type = typeOf(index);
    if (!label || !type) {
        return;
    }
    if (*type == OneChat::SystemNotice) {
        // The notice as laid out for painting (images dropped), so the label loads none either.
        const QTextDocument* document = index.data(ChatDialogListModel::LayoutRole).value<QTextDocument*>();
        label->setTextFormat(Qt::RichText);
        label->setText(document->toHtml());
    } else {
        // Plain text keeps markup in a message as typed characters: "<b>" is shown, not applied.
        label->setTextFormat(Qt::PlainText);
        label->setText(Utils::asTyped(index.data(ChatDialogListModel::TextRole).toString()));
    }
    label->setMargin(10);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setCursor(Qt::IBeamCursor);
    // Has to come after setTextInteractionFlags, which gives a label with mouse selection a click
    // focus policy. Without focus on the label, selecting text leaves the keyboard where it was.
    label->setFocusPolicy(Qt::NoFocus);
}

void ChatDialogListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    const std::optional<qlonglong> type = typeOf(index);
    if (!type || (*type != OneChat::Text && *type != OneChat::SystemNotice)) {
        return;
    }
    // From here on the painters skip this document's text. The view may call this again for the
    // same label; insert then just replaces the entry.
    editorContents.insert(editor, index.data(ChatDialogListModel::LayoutRole).value<QTextDocument*>());
    const QSize size = sizeHint(option, index);
    const int pixelSize = pixelSizeOf(option.font);
    const QRect& row = option.rect;
    if (*type == OneChat::SystemNotice) {
        editor->move(row.left() + (row.width() - size.width()) / 2, row.top() + pixelSize + 10);
        // Undoes what sizeHint added for the time line and margins, leaving the height of the
        // text.
        editor->setFixedSize(size.width(), size.height() - pixelSize - 20);
        return;
    }
    const bool own = index.data(ChatDialogListModel::OwnRole).toBool();
    const bool names = !own && index.data(ChatDialogListModel::ShowNamesRole).toBool();
    if (own) {
        // Matches paintTextDialog: in a row from 0 to 599 with a text 200 wide, both arrive at x =
        // 344.
        editor->move(row.right() - size.width() - 55, row.top() + 10);
    } else {
        editor->move(row.left() + 55, row.top() + (names ? 26 : 10));
    }
    // For a named message with a text 34 high the row is 74, and taking off 20 and NAME_ROOM gives
    // 34 again.
    editor->setFixedSize(size.width(), size.height() - 20 - (names ? NAME_ROOM : 0));
}

void ChatDialogListDelegate::destroyEditor(QWidget* editor, const QModelIndex&) const
{
    // Forgetting the label first lets the next paint draw the text again and leaves no entry for a
    // deleted widget. deleteLater lets an event the label is still handling finish.
    editorContents.remove(editor);
    editor->deleteLater();
}

// Looks the map up backwards, from document to label; key() gives null when no open label covers
// the document.
bool ChatDialogListDelegate::hasEditor(const QTextDocument* layout) const
{
    return editorContents.key(layout) != nullptr;
}
