#pragma once

#include "store/book/gvbookmsg.h"
#include "store/book/gvchapter.h"
#include "store/book/gvrecord.h"
#include "store/book/gvsub.h"
#include "store/book/gvtext.h"
#include "store/book/quickinput.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The access object of one open book file: its six table objects, all on the same path,
// and the statements no table object covers. Construction touches neither the file nor a
// connection; each thread's connection opens with its first statement, and never creates
// a missing file (a book moved to the recycle bin meanwhile): its statements fail instead. Used from the GUI
// thread and worker threads at once; only the last error text is shared between them.
class BookDaoMaster : public QObject
{
public:
    explicit BookDaoMaster(const QString& file, QObject* parent = nullptr);
    // Drops every thread's connection to the file.
    ~BookDaoMaster() override;

    // Runs sql with values bound in order on the calling thread's connection and returns
    // the query before its first row. A failure is kept as the last error and thrown.
    QSqlQuery execSql(const QString& sql, const QVariantList& values = QVariantList());
    // The text of the last failed execSql, from any thread; a success never clears it.
    QString lastError() const;
    // Inserts the chapter row with a new blank current text row (the chapter gets its id
    // and textId; the text row its chapId and createdAt). Throws the failure's text; run
    // it inside a transaction so no half is kept.
    void insertChapter(GvChapter& chapter, const QDateTime& createdAt);

    const QString file;
    GvBookMsgDao bookMsgDao;
    GvSubDao subDao;
    GvChapterDao chapterDao;
    GvTextDao textDao;
    QuickInputDao quickInputDao;
    GvRecordDao recordDao;

private:
    mutable QMutex errorMutex;
    QString lastErrorText;
};
