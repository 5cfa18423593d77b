#pragma once

#include "widgets/emptywidget.h"

#include <QSharedPointer>

class OneBook;
class QLabel;
class QPushButton;
class SvgLabel;

// The "最近创作" card of the home page's writing page: the book the bookshelf reports as
// written last (EVENT_RECENT_BOOK_CHANGED, a null book allowed) with its cover, name,
// "%1 字", progress text and last change ("暂无" when unknown), and "继续创作", which opens
// its writing page (EVENT_OPEN_BOOK). Without a book the card shows the empty state
// "暂无记录" and nothing else. Filled on the first show and on every report. GUI thread only.
class LateWriteWidget : public EmptyWidget
{
    Q_OBJECT
public:
    explicit LateWriteWidget(QWidget* parent = nullptr);
    ~LateWriteWidget() override;

    QSharedPointer<OneBook> getBook() const { return book; }

public slots:
    void onEventBus(int event, void* msg);

protected:
    void init() override;

private:
    void setupUi();
    void continueWriting();

    QWidget* mainWidget = nullptr;
    QLabel* imageView = nullptr;
    QLabel* bookName = nullptr;
    SvgLabel* wordCount = nullptr;
    SvgLabel* lateChapter = nullptr;
    SvgLabel* lateTime = nullptr;
    QPushButton* continueWrite = nullptr;
    QSharedPointer<OneBook> book;
};
