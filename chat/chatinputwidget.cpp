/*
 * Builds the input area in setupUi and brings both ways of sending, the button and the editor's
 * key filter, together in sendChat. That method checks the clock and the text, then passes the
 * text out through the send signal, whose return value decides whether the editor is emptied.
 */
#include "chat/chatinputwidget.h"

#include "shell/toastdialog.h"
#include "chat/texteditentereventfilter.h"
#include "widgets/pasteguard.h"
#include "widgets/svgtoolbutton.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

ChatInputWidget::ChatInputWidget(QWidget* parent)
    : QFrame(parent)
    , clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    setupUi();
    // Owned by the editor it watches, so the two go away together.
    auto* filter = new TextEditEnterEventFilter(inputTextEdit);
    inputTextEdit->installEventFilter(filter);
    connect(sendButton, &QPushButton::clicked, this, &ChatInputWidget::sendChat);
    connect(filter, &TextEditEnterEventFilter::enterEvent, this, &ChatInputWidget::sendChat);
}

void ChatInputWidget::setupUi()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("ChatInputWidget"));
    }
    resize(300, 150);
    setMinimumSize(300, 100);
    auto* inputLayout = new QVBoxLayout(this);
    inputLayout->setObjectName(QStringLiteral("inputLayout"));
    inputLayout->setSpacing(0);
    inputLayout->setContentsMargins(5, 5, 5, 5);

    auto* inputToolLayout = new QHBoxLayout();
    inputToolLayout->setObjectName(QStringLiteral("inputToolLayout"));
    inputToolLayout->setSpacing(0);
    emotionToolButton = new SvgToolButton(this);
    emotionToolButton->setObjectName(QStringLiteral("emotionToolButton"));
    emotionToolButton->setEnabled(false);
    emotionToolButton->setFocusPolicy(Qt::NoFocus);
    emotionToolButton->setIconSize(QSize(20, 20));
    emotionToolButton->setProperty("isShowRedPoint", false);
    emotionToolButton->setToolTip(QStringLiteral("表情"));
    emotionToolButton->setSvgFile(QStringLiteral(":/res/svg/ic_emotion.svg"));
    inputToolLayout->addWidget(emotionToolButton);
    inputToolLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inputLayout->addLayout(inputToolLayout);

    inputTextEdit = new PasteGuard<QPlainTextEdit>(this);
    inputTextEdit->setObjectName(QStringLiteral("inputTextEdit"));
    inputTextEdit->setMinimumWidth(100);
    inputLayout->addWidget(inputTextEdit);

    sendButton = new QPushButton(QStringLiteral("发送"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setFixedWidth(75);
    sendButton->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus in the editor, so the user can go on typing
    // after a send.
    sendButton->setFocusPolicy(Qt::NoFocus);
    sendButton->setToolTip(QStringLiteral("Enter发送, Shift+Enter换行"));
    inputLayout->addWidget(sendButton, 0, Qt::AlignRight);
}

void ChatInputWidget::sendChat()
{
    const qint64 now = clock();
    // After an attempt in second 100, another in second 100 is refused and one in 101 passes. A
    // clock set back refuses until it has passed the stored second again. As the stored value
    // starts at 0, a replaced clock must return at least 1 for the first attempt to pass.
    if (now <= lastSendSecond) {
        ToastDialog::error(this, QStringLiteral("发送过快"));
        return;
    }
    const QString text = inputTextEdit->toPlainText();
    lastSendSecond = now;
    if (text.isEmpty()) {
        ToastDialog::error(this, QStringLiteral("请输入内容"));
        return;
    }
    // A text of exactly 1000 units passes. Characters outside the basic plane, such as many emoji,
    // count as two.
    if (text.size() > MAX_LENGTH) {
        ToastDialog::error(this, QStringLiteral("不能超过1000个字符"));
        return;
    }
    // The owner's answer may run a nested event loop in which this widget goes away.
    const QPointer<ChatInputWidget> self(this);
    // The signal's return value comes from the connected slot, so the owner has to be connected
    // directly for its answer to arrive here; with several slots the last one's answer counts.
    const QString refusal = emit send(text);
    if (!self) {
        return;
    }
    if (refusal.isEmpty()) {
        inputTextEdit->clear();
    } else {
        ToastDialog::error(this, refusal);
    }
}

QString ChatInputWidget::getText() const
{
    return inputTextEdit->toPlainText();
}

void ChatInputWidget::setClock(const std::function<qint64()>& secondsNow)
{
    clock = secondsNow;
}

