#pragma once

#include <QWidget>

class BookListWidget;
class LateWriteWidget;
class WriteHistoryWidget;
class WriteTrendWidget;

// The home page's writing page: the bookshelf on the left, and on the right the cards of
// the book written last, today's figures and the words per day. Only its form; the parts
// fill themselves. Sheet ":/res/skin/mainwindow/page/main/mywrite.qss". GUI thread only.
class MyWriteWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MyWriteWidget(QWidget* parent = nullptr);

    BookListWidget* bookListWidget = nullptr;
    LateWriteWidget* lateWriteWidget = nullptr;
    WriteHistoryWidget* writeHistoryWidget = nullptr;
    WriteTrendWidget* writeTrendWidget = nullptr;

private:
    void setupUi();
};
