#include "social/followsandfanslistdelegate.h"

#include "core/utils.h"
#include "social/followsandfanslistmodel.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"
#include "widgets/svgtoolbutton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>

FollowsAndFansListDelegate::FollowsAndFansListDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , followButton(new SvgToolButton(view))
{
    followButton->setObjectName(QStringLiteral("followButton"));
    followButton->setIconSize(QSize(16, 16));
    followButton->setSvgFile(QStringLiteral(":/res/svg/ic_friend_add.svg"));
    followButton->hide();
    buttons.append(followButton);
}

FollowsAndFansListDelegate::~FollowsAndFansListDelegate() = default;

QRect FollowsAndFansListDelegate::buttonRect(const QRect& row)
{
    return QRect(QPoint(-34, 18), QPoint(-11, 41)).translated(row.right(), row.top());
}

bool FollowsAndFansListDelegate::showsButton(const QModelIndex& index)
{
    return index.data(FollowsAndFansListModel::TypeRole).toInt() == FollowsAndFansListModel::Fans
        && !index.data(FollowsAndFansListModel::EachOtherRole).toBool();
}

QSize FollowsAndFansListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(160, 60);
}

void FollowsAndFansListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect& r = option.rect;
    const QColor c = option.palette.color(QPalette::Text);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setOpacity(0.05);
    QPen line = painter->pen();
    line.setWidthF(0.2);
    painter->setPen(line);
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();

    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);

    if (!index.data(FollowsAndFansListModel::TypeRole).isValid()) {
        painter->restore();
        return;
    }
    const bool button = showsButton(index);
    const int pad = button ? -40 : -10;

    // The avatar.
    const QRect avatar(r.left() + 10, r.top() + 10, 40, 40);
    QColor disc = c;
    disc.setAlpha(20);
    painter->setPen(Qt::NoPen);
    painter->setBrush(disc);
    QPainterPath clip;
    clip.addRoundedRect(avatar, 5, 5);
    HeadPictures::paintHead(painter, clip, index.data(UserLookRole::Head).value<QPixmap>(), Utils::getDefaultHead(c, 40));

    // The name.
    painter->setOpacity(1.0);
    painter->setPen(c);
    QFont font = option.font;
    font.setPixelSize(16);
    painter->setFont(font);
    const int textWidth = r.right() + pad - r.left() - 59;
    const QString name = index.data(UserLookRole::Name).toString();
    const QString elided = painter->fontMetrics().elidedText(name, Qt::ElideRight, textWidth);
    const int grade = index.data(UserLookRole::VipGrade).toInt();
    if (grade == 1) {
        painter->setPen(QColor(Qt::red));
    } else if (grade == 2) {
        const int advance = painter->fontMetrics().horizontalAdvance(elided);
        painter->setPen(Utils::rainbowPen(
            QRect(QPoint(r.left() + 60, r.top() + 10), QPoint(r.left() + 59 + advance, r.top() + 9 + font.pixelSize()))));
    }
    painter->drawText(QRect(r.left() + 60, r.top() + 10, textWidth, r.bottom() - r.top() - 19), elided);

    // The online state.
    font.setPixelSize(12);
    painter->setFont(font);
    const bool online = index.data(FollowsAndFansListModel::OnlineRole).toBool();
    if (online) {
        painter->setPen(QColor(0, 200, 0));
    } else {
        painter->setPen(c);
        painter->setOpacity(0.5);
    }
    painter->drawText(QRect(r.left() + 60, r.top() + 34, textWidth, r.bottom() - r.top() - 43),
                      online ? QStringLiteral("● 在线") : QStringLiteral("● 离线"));

    // The follow button.
    if (button) {
        painter->setOpacity(1.0);
        // Rows are laid out in the view's viewport.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const QWidget* area = view ? view->viewport() : option.widget;
        const QPoint cursor = area ? area->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
        for (int i = 0; i < buttons.size(); ++i) {
            SvgToolButton* templateButton = buttons.at(i);
            if (!templateButton) {
                continue;
            }
            templateButton->ensurePolished();
            QStyleOptionToolButton tool;
            tool.initFrom(templateButton);
            tool.rect = buttonRects.at(i).translated(r.right(), r.top());
            tool.subControls = QStyle::SC_ToolButton;
            tool.toolButtonStyle = Qt::ToolButtonIconOnly;
            tool.text = templateButton->text();
            tool.iconSize = templateButton->iconSize();
            tool.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
            if (tool.rect.contains(cursor)) {
                tool.state |= QStyle::State_MouseOver;
                if (pressed && (QApplication::mouseButtons() & Qt::LeftButton)) {
                    tool.state |= QStyle::State_Sunken;
                }
            }
            templateButton->flushIcon(&tool);
            tool.icon = templateButton->icon();
            templateButton->style()->drawComplexControl(QStyle::CC_ToolButton, &tool, painter, templateButton);
        }
    }
    painter->restore();
}

bool FollowsAndFansListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                             const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    lastEventType = type;
    lastButtons = int(mouse->buttons());
    if (index.isValid() && showsButton(index)) {
        const QPoint cursor = mouse->position().toPoint();
        for (int i = 0; i < buttons.size(); ++i) {
            const QRect rect = buttonRects.at(i).translated(option.rect.right(), option.rect.top());
            if (rect.contains(cursor)) {
                if (type == QEvent::MouseButtonRelease) {
                    pressed = false;
                    if (mouse->button() == Qt::LeftButton) {
                        emit onButtonClicked(index, i);
                    }
                    return true;
                }
                if (type == QEvent::MouseButtonPress) {
                    pressed = true;
                    return true;
                }
                if (!hovered.at(i)) {
                    hovered[i] = true;
                    return true;
                }
            } else if (hovered.at(i)) {
                hovered[i] = false;
                pressed = false;
                lastButtons = 0;
                return true;
            }
        }
    }
    if (type == QEvent::MouseButtonRelease) {
        pressed = false;
        return true;
    }
    return false;
}
