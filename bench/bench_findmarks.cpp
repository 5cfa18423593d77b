// The find field's marking: typing and deleting a word with 401 hits in a 60,000-character
// chapter, as the find bar hands each keystroke's text to the editor. One keystroke is the
// editor's work for the new text and the event processing (paint included) that follows.
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onesubsection.h"
#include "editor/chapteredit.h"

#include <QCoreApplication>
#include <cstdio>
#include <QElapsedTimer>

#include <algorithm>

namespace {

int findMarks(const BenchRun& run)
{
    useBenchKey();
    const int length = run.scale(60000, 3000);
    const int hits = run.scale(401, 21);
    const QString word = QStringLiteral("风云");
    QString text = TextGenerator().text(length - hits * int(word.size()));
    for (int hit = hits - 1; hit >= 0; --hit) {
        text.insert(qsizetype(hit) * text.size() / hits, word);
    }
    const QSharedPointer<OneBook> book = BookManager::createOneBook(QStringLiteral("基准书"), 7, QImage(), QString(),
                                                                   false, 0, QString(), QString());
    const QSharedPointer<OneSubsection> volume = book ? book->getCacheSubs(false).value(1) : nullptr;
    const QSharedPointer<OneChapter> chapter = volume ? volume->getCacheChapters(false).value(0) : nullptr;
    if (!chapter || !chapter->setText(text, QVariant(), QDateTime())) {
        return 1;
    }
    ChapterEdit editor(chapter, nullptr);
    editor.resize(1200, 800);
    editor.show();
    QCoreApplication::processEvents();
    qlonglong marked = -1;
    QObject::connect(&editor, &ChapterEdit::onFindText, &editor, [&marked](qlonglong count) { marked = count; });

    // The find bar opens with an empty field, then the author types, deletes and retypes.
    const QStringList keystrokes{QString(), QStringLiteral("风"), word, QStringLiteral("风"), QString()};
    QList<double> millis;
    const int rounds = run.scale(6, 1);
    for (int round = 0; round < rounds; ++round) {
        for (int key = round == 0 ? 0 : 1; key < keystrokes.size(); ++key) {
            QElapsedTimer timer;
            timer.start();
            editor.setSearchText(keystrokes.at(key));
            QCoreApplication::processEvents();
            if (key > 0) {
                millis << timer.nsecsElapsed() / 1e6;
            }
        }
    }
    // The count of the marks (the strip's, 100 ms later) covers the whole chapter.
    editor.setSearchText(word);
    QElapsedTimer clock;
    clock.start();
    marked = -1;
    while (marked != hits && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (marked != hits) {
        std::fprintf(stderr, "find-marks: %lld marks instead of %d\n", marked, hits);
        return 2;
    }
    run.report(QStringLiteral("find-marks-keystroke-median"), median(millis), QStringLiteral("ms"));
    run.report(QStringLiteral("find-marks-keystroke-max"), *std::max_element(millis.begin(), millis.end()),
               QStringLiteral("ms"));
    run.report(QStringLiteral("find-marks-keystroke-target"), 16, QStringLiteral("ms"));
    run.report(QStringLiteral("find-marks-hits"), double(marked), QStringLiteral("hits"));
    return 0;
}

} // namespace

GV_BENCH("find-marks", "typing a word with 401 hits into the find field over a 60,000-character chapter, per keystroke",
         findMarks);
