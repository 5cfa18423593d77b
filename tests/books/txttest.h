#pragma once
// Helpers of the TXT import and export tests: running a TXT thread to its end with its
// signals received on the test thread, and a book's volumes, chapters and texts as one
// line of text.

#include "books/createbookfromtxtthread.h"
#include "books/outputbooktxtthread.h"
#include "booktest.h"

#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

// Starts the thread, takes its signals (queued, as a GUI receiver does) until finish
// quits the loop, and waits until the thread has deleted itself. connect(thread, context)
// makes the connections of the caller's receivers.
template <typename Thread, typename Connect>
void runToEnd(Thread* thread, Connect connect)
{
    QObject context;
    QEventLoop loop;
    connect(thread, &context, &loop);
    QPointer<Thread> alive(thread);
    QTimer::singleShot(120000, &loop, [&loop] { loop.exit(1); });
    thread->start();
    QCOMPARE(loop.exec(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000);
}

struct ImportResult {
    QSharedPointer<OneBook> book;
    bool ok = false;
    QString message;
    int created = 0; // onCreatedBook signals
    QList<float> fractions;
    QStringList lines;
};

inline void importTxt(const QString& path, ImportResult& result, qint64 userId = 42,
                      const QString& group = QStringLiteral("玄幻"))
{
    runToEnd(BookManager::createBookFromTxt(path, userId, group),
             [&](CreateBookFromTxtThread* thread, QObject* context, QEventLoop* loop) {
                 QObject::connect(thread, &CreateBookFromTxtThread::onCreatedBook, context,
                                  [&](const QSharedPointer<OneBook>& book) {
                                      ++result.created;
                                      result.book = book;
                                  });
                 QObject::connect(thread, &CreateBookFromTxtThread::onProgress, context,
                                  [&](const QSharedPointer<OneBook>& book, float fraction, const QString& line) {
                                      QCOMPARE(book, result.book);
                                      result.fractions << fraction;
                                      result.lines << line;
                                  });
                 QObject::connect(thread, &CreateBookFromTxtThread::onFinish, context,
                                  [&result, loop](const QSharedPointer<OneBook>& book, bool ok, const QString& message) {
                                      QCOMPARE(book, result.book);
                                      result.ok = ok;
                                      result.message = message;
                                      loop->quit();
                                  });
             });
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The book as its file holds it: "volume{chapter=text,...} ..." in list order without the
// related-material volume, line feeds in texts shown as "|" and carriage returns as "\r".
inline QString dumpBook(const QSharedPointer<OneBook>& book)
{
    QStringList volumes;
    for (const QSharedPointer<OneSubsection>& volume : book->getSubs()) {
        if (volume->subType().toInt() == 1) {
            continue;
        }
        QStringList chapters;
        for (const QSharedPointer<OneChapter>& chapter : volume->getChapters()) {
            QString text = chapter->getText();
            text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1Char('|'));
            chapters << chapter->name() + QLatin1Char('=') + text;
        }
        volumes << volume->name() + QLatin1Char('{') + chapters.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    return volumes.join(QLatin1Char(' '));
}

struct ExportResult {
    bool ok = false;
    QString message;
    QList<float> fractions;
    QStringList texts;
};

inline void exportTxt(const QString& path, const QSharedPointer<OneBook>& book, bool singleFile, ExportResult& result)
{
    runToEnd(BookManager::outputBookTxt(path, book, singleFile),
             [&](OutputBookTxtThread* thread, QObject* context, QEventLoop* loop) {
                 QObject::connect(thread, &OutputBookTxtThread::onProgress, context,
                                  [&](float fraction, const QString& text) {
                                      result.fractions << fraction;
                                      result.texts << text;
                                  });
                 QObject::connect(thread, &OutputBookTxtThread::onFinish, context,
                                  [&result, loop](bool ok, const QString& message) {
                                      result.ok = ok;
                                      result.message = message;
                                      loop->quit();
                                  });
             });
}
