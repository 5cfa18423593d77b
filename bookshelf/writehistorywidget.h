#pragma once

#include <QFrame>

// The "今日创作" card: today's words and writing time of the signed-in user, painted as
// "今日总字数" over the count and "今日总用时" over the minutes (rounded up) and "分钟".
// The figures are read from the writing records on every show. GUI thread only.
class WriteHistoryWidget : public QFrame
{
    Q_OBJECT
public:
    explicit WriteHistoryWidget(QWidget* parent = nullptr);

    qint64 getWordCount() const { return wordCount; }
    qint64 getUseTime() const { return useTime; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 wordCount = 0;
    qint64 useTime = 0;
};
