#pragma once

#include "store/chat/chatcontent.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QSharedPointer>
#include <QStyleOptionViewItem>
#include <QWidget>

// What the chat view tests share: one font of a known pixel size, and contents made in
// memory as the PK room chat makes them.
namespace ChatTest {

constexpr qint64 VIEWER = 100001;
constexpr qint64 PEER = 100002;
constexpr int PIXEL_SIZE = 14;

inline QFont fixedFont()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(PIXEL_SIZE);
    return font;
}

inline void useFixedFont()
{
    QApplication::setFont(fixedFont());
}

inline QSharedPointer<ChatContent> content(qint64 userId, int type, const QString& text,
                                           const QDateTime& createdAt = QDateTime::currentDateTime())
{
    QSharedPointer<ChatContent> chat(new ChatContent);
    chat->setUserId(userId);
    chat->setType(type);
    chat->setContent(text);
    chat->setCreatedAt(createdAt);
    chat->setUpdatedAt(createdAt);
    return chat;
}

// The style option of a row of the view at rect: the fixed font, dark text.
inline QStyleOptionViewItem rowOption(const QWidget* view, const QRect& rect)
{
    QStyleOptionViewItem option;
    option.widget = view;
    option.rect = rect;
    option.font = fixedFont();
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.palette.setColor(QPalette::Text, QColor(20, 20, 20));
    return option;
}

} // namespace ChatTest
