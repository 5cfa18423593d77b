// Workloads of the whole-book search and replace: a book of 3,000 chapters and about 5
// million characters searched for a word in about 500 chapters, a word found nowhere and
// a one-character term with about 20,000 hits, each beside grep over the same text as
// plain files in the same run; and the replacement in 500 found chapters, each holding
// seven history versions already.
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "catalogue/fulltextsearch.h"
#include "store/dbutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Times the full-text search and replace on a generated book. makeSearchBook writes each chapter's
// text both into the book and into plain files, so the search and grep work on the same
// characters. Each workload builds a SearchBook of its own, so neither needs the other to have
// run. The replacement works on rows that an untimed search collected first.
const QString WORD = QStringLiteral("青萍");
const QString NOWHERE = QStringLiteral("麒麟阁");
const QString SINGLE = QStringLiteral("鹤");

// Chapter n: generated text with SINGLE seven times, and WORD in every sixth chapter.
QString searchText(TextGenerator& generator, int n, int length)
{
    QString text = generator.text(length);
    for (int i = 1; i <= 7; ++i) {
        // Overwrites characters at the eighths of the text, so the length stays the same: with
        // 1,700 characters they are 212, 425, 637 and on to 1487. A length under 8 would make
        // places coincide.
        text[qsizetype(i) * length / 8] = SINGLE.at(0);
    }
    if (n % 6 == 0) {
        // Inserted after the single characters are set, so it overwrites none of them; at 1,700
        // characters it goes in at 566 and the chapter grows to 1,702.
        text.insert(length / 3, WORD);
    }
    return text;
}

struct SearchBook {
    // Declared first and so destroyed last: the book pointer below is released before the folder
    // is removed.
    QTemporaryDir dir;
    QString path;
    QString plainDir;
    QString plainFile;
    QSharedPointer<OneBook> book;
};

bool makeSearchBook(SearchBook& made, int chapters, int characters)
{
    made.path = made.dir.filePath(QStringLiteral("search.gvb"));
    made.plainDir = made.dir.filePath(QStringLiteral("plain"));
    made.plainFile = made.dir.filePath(QStringLiteral("all.txt"));
    QDir().mkpath(made.plainDir);
    QFile all(made.plainFile);
    if (!all.open(QIODevice::WriteOnly)) {
        return false;
    }
    TextGenerator generator;
    bool written = true;
    // The integer division needs a chapter count that is a multiple of 30: 3,000 gives 30 times
    // 100, the smoke run's 60 gives 30 times 2.
    const bool ok = writeBigBook(made.path, 30, chapters / 30, [&](int n) {
        const QString text = searchText(generator, n, characters / chapters);
        QFile file(QStringLiteral("%1/%2.txt").arg(made.plainDir).arg(n));
        const QByteArray bytes = text.toUtf8();
        // After the first failed write the && skips all later ones, and the flag stays false until
        // the check below.
        written = written && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
                  && all.write(bytes) == bytes.size();
        return text;
    });
    // A null book stands for every failure here: book not written, plain files incomplete, or book
    // not opened.
    made.book = ok && written ? BookManager::openOneBook(QFile(made.path)) : QSharedPointer<OneBook>();
    return bool(made.book);
}

// Seconds grep takes to count the lines holding term in those files; negative without grep.
double grepSeconds(const QStringList& arguments)
{
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    if (grep.isEmpty()) {
        return -1;
    }
    return timed([&] {
        QProcess process;
        process.start(grep, arguments);
        // Waits without a time limit. The exit code is not looked at, since grep also ends with 1
        // when it merely finds nothing, as for NOWHERE.
        process.waitForFinished(-1);
    });
}

int searchWorkload(const BenchRun& run)
{
    useBenchKey();
    SearchBook made;
    if (!makeSearchBook(made, run.scale(3000, 60), run.scale(5100000, 60000))) {
        std::printf("# search could not write the book\n");
        return 1;
    }
    const struct {
        const char* name;
        QString term;
    } cases[] = {{"search-word", WORD}, {"search-nowhere", NOWHERE}, {"search-single", SINGLE}};
    for (const auto& one : cases) {
        qint64 rows = 0;
        qint64 hits = 0;
        // Stays false, so no search is cut short.
        const std::atomic_bool stop(false);
        const double seconds = timed([&] {
            // Reset inside the timed code, so the count belongs to a single pass.
            rows = 0;
            FullTextSearch::searchBook(
                made.book, one.term, stop, [&rows](const FullTextFindItem&) { ++rows; },
                [&hits](qint64 total) { hits = total; });
        });
        const QString name = QString::fromLatin1(one.name);
        run.report(name, seconds, QStringLiteral("s"));
        run.report(name + QStringLiteral("-chapters"), double(rows), QStringLiteral("chapters"));
        run.report(name + QStringLiteral("-hits"), double(hits), QStringLiteral("hits"));
        run.report(name + QStringLiteral("-grep-files"),
                   grepSeconds({QStringLiteral("-rFc"), one.term, made.plainDir}), QStringLiteral("s"));
        run.report(name + QStringLiteral("-grep-one-file"), grepSeconds({QStringLiteral("-Fc"), one.term, made.plainFile}),
                   QStringLiteral("s"));
    }
    return 0;
}

int replaceAllWorkload(const BenchRun& run)
{
    useBenchKey();
    SearchBook made;
    if (!makeSearchBook(made, run.scale(3000, 60), run.scale(5100000, 60000))) {
        std::printf("# replace-all could not write the book\n");
        return 1;
    }
    // Seven versions of every chapter beside its current text.
    for (int i = 0; i < 7; ++i) {
        // Copies only the row each chapter's textId points to, so every pass adds one version per
        // chapter: 3,000 chapters gain 21,000 rows. Without the condition the table would double
        // on each pass. textId is not touched, so the current text stays current.
        made.book->getMaster().execSql(
            QStringLiteral("insert into GvText(chapId,text,count,md5,createdAt) select chapId,text,count,md5,createdAt "
                           "from GvText where id in (select textId from GvChapter)"));
    }
    QList<FullTextFindItem> rows;
    const std::atomic_bool stop(false);
    FullTextSearch::searchBook(
        made.book, WORD, stop, [&rows](const FullTextFindItem& item) { rows << item; }, [](qint64) {});
    QElapsedTimer timer;
    timer.start();
    // The new word is as long as WORD, so the chapters keep their length.
    const FullTextSearch::ReplaceOutcome outcome =
        FullTextSearch::replaceAll(rows, WORD, QStringLiteral("白蘋"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!outcome.allDone()) {
        // Names a failed chapter with its reason if there is one, otherwise the first overlong
        // one.
        const QString first = outcome.failed.isEmpty() ? outcome.overlong.value(0) + QStringLiteral(": too long")
                                                       : outcome.failed.first().title + QStringLiteral(": ")
                                                             + outcome.failed.first().reason;
        std::printf("# replace-all left %d chapters unchanged, first %s\n",
                    int(outcome.failed.size() + outcome.overlong.size()), qPrintable(first));
        return 1;
    }
    run.report(QStringLiteral("replace-all"), seconds, QStringLiteral("s"));
    run.report(QStringLiteral("replace-all-chapters"), double(rows.size()), QStringLiteral("chapters"));
    return 0;
}

} // namespace

GV_BENCH("search", "whole-book search of 3,000 chapters, 5 million characters: a word in 500 chapters, a word found nowhere, "
                   "a one-character term with 21,000 hits, each beside grep over the same plain text",
         searchWorkload);
GV_BENCH("replace-all", "replace in the 500 found chapters of that book, seven versions each already", replaceAllWorkload);
