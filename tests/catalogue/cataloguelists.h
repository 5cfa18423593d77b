// The catalogue's three lists over the fixture book, as the catalogue panel sets them up,
// and cloud copies for its chapters: shared by the delegate tests and the pictures.
#pragma once

#include "tests/catalogue/cataloguetest.h"

#include "catalogue/chapterlistdelegate.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/outlinelistdelegate.h"
#include "catalogue/outlinelistmodel.h"

#include <QListView>

// Gives the chapter a cloud copy whose record and text times differ from the local ones
// by the given days (positive: the cloud is newer); a null text time marks a chapter
// whose text was never pulled.
inline void linkToCloud(const QSharedPointer<OneChapter>& chapter, qint64 yunId, int recordDays, int textDays,
                        bool pulled = true)
{
    const GvChapter row = chapter->row();
    chapter->setYunId(yunId);
    chapter->setYunMd5(row.md5());
    chapter->setYunUpdatedAt(row.updatedAt().addDays(recordDays));
    chapter->setYunTextUpdatedAt(row.textUpdatedAt().addDays(textDays));
    if (!pulled) {
        chapter->setTextUpdatedAt(QDateTime());
    }
}

// The fixture in the three lists, as the catalogue panel sets them up.
struct Lists {
    Lists()
        : book(makeFixtureBook())
    {
        chapterView = new QListView;
        outlineView = new QListView;
        recycleView = new QListView;
        chapters = new ChapterListModel(book, chapterView);
        outlines = new OutlineListModel(book->getOutlineSub(), outlineView);
        chapterDelegate = new ChapterListDelegate(chapterView);
        outlineDelegate = new OutlineListDelegate(outlineView);
        chapterView->setModel(chapters);
        chapterView->setItemDelegate(chapterDelegate);
        outlineView->setModel(outlines);
        outlineView->setItemDelegate(outlineDelegate);
    }
    ~Lists()
    {
        delete chapterView;
        delete outlineView;
        delete recycleView;
    }

    QSharedPointer<OneBook> book;
    QListView* chapterView;
    QListView* outlineView;
    QListView* recycleView;
    ChapterListModel* chapters;
    OutlineListModel* outlines;
    ChapterListDelegate* chapterDelegate;
    OutlineListDelegate* outlineDelegate;
};

