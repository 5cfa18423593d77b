// Workloads of the books: an EPUB of a big generated book, one chapter's DOCX, and
// opening every book of a bookshelf.
#include "bench.h"

#include "books/bookmanager.h"
#include "books/chapterdocxmaker.h"
#include "books/epubmaker.h"
#include "books/onebook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Seeded text of common characters in lines of 20 to 200 characters, the same on
// every run.
class TextGenerator
{
public:
    QString text(int length)
    {
        static const QString pool = QStringLiteral(
            "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过天去能对小多然"
            "于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所同日手又行意动方期它头经长儿"
            "回位分爱老因很给名法间斯知世什两次使身者被高已亲其进此话常与活正感，，，。。！？“”");
        QString out;
        out.reserve(length);
        int line = 0;
        while (out.size() < length) {
            if (line > 20 && (line > 200 || next() % 60 == 0)) {
                out += QLatin1Char('\n');
                line = 0;
                continue;
            }
            out += pool.at(int(next() % quint32(pool.size())));
            ++line;
        }
        return out;
    }

private:
    quint32 next()
    {
        state = quint32((quint64(state) * 48271u) % 2147483647u);
        return state;
    }
    quint32 state = 20240101;
};

// The value after "--out", or an empty text.
QString outArgument(const BenchRun& run)
{
    const qsizetype at = run.args.indexOf(QStringLiteral("--out"));
    return at >= 0 ? run.args.value(at + 1) : QString();
}

int epubWorkload(const BenchRun& run)
{
    const int volumes = 10;
    const int chapters = run.scale(3000, 30);
    const int characters = run.scale(5000000, 50000);
    TextGenerator generator;
    QStringList texts;
    for (int i = 0; i < chapters; ++i) {
        texts << generator.text(characters / chapters);
    }
    QTemporaryDir dir;
    const QString out = outArgument(run);
    const QString path = out.isEmpty() ? dir.filePath(QStringLiteral("book.epub")) : out;
    EpubMaker::EpubInfo info;
    info.title = QStringLiteral("生成的书");
    info.creator = QStringLiteral("作者");
    info.contributor = QStringLiteral("Gavro写作PC端");
    info.language = QStringLiteral("zh-CN");

    QElapsedTimer timer;
    timer.start();
    EpubMaker maker(path, info);
    bool ok = maker.open();
    for (int v = 0; ok && v < volumes; ++v) {
        const QString subId = QStringLiteral("sub%1").arg(v + 1);
        ok = maker.addSub(subId, QStringLiteral("第%1卷").arg(v + 1), QString());
        for (int c = v * chapters / volumes; ok && c < (v + 1) * chapters / volumes; ++c) {
            ok = maker.addChapter(QStringLiteral("第%1章").arg(c + 1), texts.at(c), subId);
        }
    }
    ok = ok && maker.close();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok) {
        std::printf("# epub-export failed: %s\n", qPrintable(maker.errorMessage()));
        return 1;
    }
    run.report(QStringLiteral("epub-export"), seconds, QStringLiteral("s"));
    run.report(QStringLiteral("epub-size"), QFileInfo(path).size() / 1e6, QStringLiteral("MB"));
    return 0;
}

int docxWorkload(const BenchRun& run)
{
    const int repeats = run.scale(20, 2);
    const QString content = TextGenerator().text(60000);
    QTemporaryDir dir;
    const QString out = outArgument(run);
    if (!out.isEmpty() && !QDir().mkpath(out)) {
        std::printf("# docx-export cannot create %s\n", qPrintable(out));
        return 1;
    }
    const QString path = (out.isEmpty() ? dir.path() : out) + QStringLiteral("/第一章.docx");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i) {
        ChapterDocxMaker maker(path);
        if (!maker.make(QStringLiteral("第一章"), content)) {
            std::printf("# docx-export failed: %s\n", qPrintable(maker.errorMessage()));
            return 1;
        }
    }
    run.report(QStringLiteral("docx-export"), timer.nsecsElapsed() / 1e6 / repeats, QStringLiteral("ms"));
    return 0;
}

// Size and modification time of every file in the folder, to tell whether anything was written.
QStringList folderState(const QString& folder)
{
    QStringList state;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        state << QStringLiteral("%1 %2 %3")
                     .arg(entry.fileName())
                     .arg(entry.size())
                     .arg(entry.lastModified().toMSecsSinceEpoch());
    }
    return state;
}

int openAllWorkload(const BenchRun& run)
{
    const qint64 userId = 42;
    const int count = run.scale(200, 5);
    for (int i = 0; i < count; ++i) {
        const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(BookManager::getCanNewBookPath(userId)));
        const bool made = book && book->setUserId(userId) && book->setBookName(QStringLiteral("第%1本书").arg(i + 1))
            && book->setCreatedTime(QDateTime::currentDateTime()) && book->setBookGroup(QStringLiteral("玄幻"));
        if (!made) {
            std::printf("# books-open-all could not create book %d\n", i + 1);
            return 1;
        }
        BookManager::closeBook(book);
    }
    const QString folder = QFileInfo(BookManager::getAllBookFile(userId).value(0)).path();
    const QStringList before = folderState(folder);

    QElapsedTimer timer;
    timer.start();
    const QList<QSharedPointer<OneBook>> books = BookManager::openAllBook(userId, {});
    const double openMillis = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QList<QSharedPointer<OneBook>> again = BookManager::openAllBook(userId, {{QString(), books}});
    const double reuseMillis = timer.nsecsElapsed() / 1e6;
    for (const QSharedPointer<OneBook>& book : books) {
        BookManager::closeBook(book);
    }
    const bool unchanged = folderState(folder) == before;

    run.report(QStringLiteral("open-all-books"), openMillis, QStringLiteral("ms"));
    run.report(QStringLiteral("open-all-books-reused"), reuseMillis, QStringLiteral("ms"));
    run.report(QStringLiteral("books-opened"), books.size(), QStringLiteral("books"));
    run.report(QStringLiteral("files-written"), unchanged ? 0 : 1, QStringLiteral("bool"));
    return books.size() == count && again == books && unchanged ? 0 : 1;
}

} // namespace

GV_BENCH("epub-export", "EPUB of 3,000 chapters and 5 million characters [--out FILE]", epubWorkload);
GV_BENCH("docx-export", "DOCX of one 60,000-character chapter [--out DIR]", docxWorkload);
GV_BENCH("books-open-all", "openAllBook over a bookshelf of 200 small books, no file written", openAllWorkload);
