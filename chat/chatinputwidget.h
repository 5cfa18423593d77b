#pragma once

#include <QFrame>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class SvgToolButton;

// The input area of a chat: an editor and "发送" (also Return, or the keypad's Enter).
// A send attempt passes these rules in order, each refusal a toast on the widget:
// 1. at most one attempt per whole second ("发送过快"); an attempt that passes this rule
//    counts, whatever its text, so an empty attempt also blocks the rest of its second;
// 2. the text is not empty ("请输入内容"; spaces and line breaks are text);
// 3. at most MAX_LENGTH UTF-16 units ("不能超过1000个字符").
// Then send(text) asks the owner: an empty answer means taken (the editor is cleared),
// anything else is shown as a toast and the text stays. With nobody connected the answer
// is empty. The chat page and the PK room chat window each own one. GUI thread only.
class ChatInputWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int MAX_LENGTH = 1000;

    explicit ChatInputWidget(QWidget* parent = nullptr);

    void sendChat();
    QString getText() const;
    // The clock of the first rule, in whole seconds since the epoch (for tests).
    void setClock(const std::function<qint64()>& secondsNow);

signals:
    QString send(QString text);

private:
    void setupUi();

    QPlainTextEdit* inputTextEdit = nullptr;
    QPushButton* sendButton = nullptr;
    SvgToolButton* emotionToolButton = nullptr;
    qint64 lastSendSecond = 0;
    std::function<qint64()> clock;
};
