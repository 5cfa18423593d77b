#pragma once
// Helpers of the chapter editor tests: the logged-in test user, input-method typing, what
// the book file, records.db and the backup folder really hold, read on connections of
// their own, and a receiver counting EVENT_CHAPTER_TEXT_CHANGED.

#include "books/onechapter.h"
#include "core/constants.h"
#include "core/bus.h"
#include "service/cloudutil.h"
#include "shell/toastdialog.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/store/storetest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QObject>

// Signs the test user in without the service; a member until next year, or not.
inline void loginTestUser(bool member, qint64 id = TEST_USER)
{
    const QDateTime vipOver = QDateTime::currentDateTime().addDays(member ? 365 : -1);
    CloudUtil::setToken(QStringLiteral("token-%1").arg(id),
                        QJsonObject{{"id", id}, {"vipOverDate", vipOver.toMSecsSinceEpoch()}});
}

// One input-method commit, as an input method sends it: it replaces replaceLength
// characters from replaceFrom (relative to the cursor) by text.
inline void imeCommit(QWidget* editor, const QString& text, int replaceFrom = 0, int replaceLength = 0)
{
    QInputMethodEvent event;
    event.setCommitString(text, replaceFrom, replaceLength);
    QCoreApplication::sendEvent(editor, &event);
}

inline QString recordsFile()
{
    return Constants::getRecordPath() + QStringLiteral("records.db");
}

// The writing records as "userId|count|fee|upload" rows, oldest first.
inline QStringList writeRecords()
{
    if (!QFile::exists(recordsFile())) {
        return {};
    }
    return rawSql(recordsFile(), QStringLiteral("select userId, count, fee, upload from WriteRecord order by id"));
}

// The chapter's current text as the file holds it.
inline QString storedText(const QSharedPointer<OneBook>& book, qint64 chapterId)
{
    QSqlQuery query = book->getMaster().execSql(
        QStringLiteral("select t.text from GvText t join GvChapter c on c.textId = t.id where c.id = ?"), {chapterId});
    return query.next() ? OneChapter::bytesToText(query.value(0).toByteArray()) : QStringLiteral("missing");
}

inline qint64 textRows(const QSharedPointer<OneBook>& book, qint64 chapterId)
{
    return rawSql(book->getFile()->fileName(), QStringLiteral("select count(*) from GvText where chapId = %1").arg(chapterId))
        .value(0)
        .toLongLong();
}

inline QString chapterCell(const QSharedPointer<OneBook>& book, const QString& column, qint64 chapterId)
{
    return rawSql(book->getFile()->fileName(), QStringLiteral("select %1 from GvChapter where id = %2").arg(column).arg(chapterId))
        .value(0);
}

inline QString bookMessage(const QSharedPointer<OneBook>& book, const QString& name)
{
    return rawSql(book->getFile()->fileName(), QStringLiteral("select value from GvBookMsg where name = '%1'").arg(name))
        .value(0);
}

inline QString fileText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

using ShellTest::ToastWatcher;

// Counts EVENT_CHAPTER_TEXT_CHANGED posts and keeps their payloads.
class TextChangedCounter : public QObject
{
    Q_OBJECT
public:
    TextChangedCounter() { EventBus::getDefault()->subscribe(this, {EVENT_CHAPTER_TEXT_CHANGED}); }
    ~TextChangedCounter() override { EventBus::getDefault()->unsubscribe(this, {}); }

    QList<OneChapter*> payloads;

public slots:
    void onEventBus(int, void* msg) { payloads.append(Bus::payload<EVENT_CHAPTER_TEXT_CHANGED>(msg)); }
};
