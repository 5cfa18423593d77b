#include "books/createbookfromtxtthread.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "store/transutil.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

const QString DEFAULT_VOLUME = QStringLiteral("默认卷");
const QString DEFAULT_CHAPTER = QStringLiteral("默认章节");
// Longer lines are always text.
constexpr qsizetype MAX_HEADING_LENGTH = 50;
// A binary file shows NUL bytes early.
constexpr qsizetype SNIFF_BYTES = 64 * 1024;
// Rows are committed in batches of at most this many new chapters or this much time.
constexpr int BATCH_CHAPTERS = 200;
constexpr qint64 BATCH_MILLIS = 1000;
// onProgress is sent when the fraction grew by this much or this much time passed.
constexpr float PROGRESS_STEP = 0.005f;
constexpr qint64 PROGRESS_MILLIS = 50;

// A few damaged bytes in a UTF-8 file are read as U+FFFD when at most one character in
// this many is one.
constexpr qsizetype CHARACTERS_PER_REPLACEMENT = 100;

// The text of a text file's bytes; a null string with the reason in refusal when the
// bytes are no text or in no encoding known here. replaced receives the number of
// damaged UTF-8 sequences read as U+FFFD.
QString decodeText(const QByteArray& data, QString* refusal, qsizetype* replaced)
{
    *replaced = 0;
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(data);
    if (!bom && std::memchr(data.constData(), 0, size_t(qMin(data.size(), SNIFF_BYTES)))) {
        *refusal = QStringLiteral("不是文本文件");
        return QString();
    }
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    if (!decoder.hasError()) {
        return text;
    }
    if (!bom) {
        // Most Chinese text files without a byte-order mark that are not UTF-8 are GBK.
        QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
        if (gb18030.isValid()) {
            const QString gbText = gb18030.decode(data);
            if (!gb18030.hasError()) {
                return gbText;
            }
        }
    }
    if (bom.value_or(QStringConverter::Utf8) == QStringConverter::Utf8) {
        // The decoder put U+FFFD in place of each damaged sequence; those the file held
        // as characters of its own do not count.
        const qsizetype damaged = text.count(QChar::ReplacementCharacter) - data.count("\xEF\xBF\xBD");
        if (damaged * CHARACTERS_PER_REPLACEMENT <= text.size()) {
            *replaced = damaged;
            return text;
        }
    }
    *refusal = QStringLiteral("文件编码无法识别");
    return QString();
}

// A carriage return not followed by a line feed ends a line too (old Mac files): it
// becomes a line feed. A carriage return before a line feed stays in its line.
void loneCarriageReturnsToLineFeeds(QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = text.indexOf(QLatin1Char('\r')); i >= 0; i = text.indexOf(QLatin1Char('\r'), i + 1)) {
        if (i + 1 == size || text.at(i + 1) != QLatin1Char('\n')) {
            text[i] = QLatin1Char('\n');
        }
    }
}

// The file's name without its folder and without every "." + suffix in it, as a book name
// is stored (BookManager::fixFilename); "未命名" when nothing usable is left (a file named
// ".txt").
QString bookNameOf(const QFile& file)
{
    const QFileInfo info(file);
    const QString name = BookManager::fixFilename(info.fileName().remove(QLatin1Char('.') + info.suffix()));
    return name.trimmed().isEmpty() ? QStringLiteral("未命名") : name;
}

bool hasVisibleText(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

// The text cut into pieces of at most one chapter's length, each ending at a line end
// where one lies within the limit; a longer line is cut without splitting a character.
QStringList chapterPieces(const QString& text)
{
    const qsizetype limit = OneChapter::MAX_CHAPTER_LENGTH;
    QStringList pieces;
    qsizetype start = 0;
    while (text.size() - start > limit) {
        qsizetype end = text.lastIndexOf(QLatin1Char('\n'), start + limit - 1) + 1;
        if (end <= start) {
            end = start + limit;
            if (text.at(end - 1).isHighSurrogate()) {
                --end;
            }
        }
        pieces << text.mid(start, end - start);
        start = end;
    }
    pieces << text.mid(start);
    return pieces;
}

std::function<void()>& bookShownHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

// One run of the import over the decoded text: the current volume and chapter, the text
// waiting for its chapter, and the progress reports. Failures are thrown as the text of
// the message.
class CreateBookFromTxtThread::Import
{
public:
    Import(CreateBookFromTxtThread& thread, const QSharedPointer<OneBook>& book, const QString& text)
        : thread(thread)
        , book(book)
        , text(text)
        , lineCount(text.count(QLatin1Char('\n')) + 1)
        , volumePattern(QStringLiteral("^第[零一二三四五六七八九十百千万亿0-9]+卷"))
        , chapterPattern(QStringLiteral("(第[零一二三四五六七八九十百千万亿0-9]+[章节话])|(^序章)|(^楔子)"))
    {
    }

    void run()
    {
        volume = appendVolume(DEFAULT_VOLUME);
        chapter = appendChapter(DEFAULT_CHAPTER);
        const QString& file = book->getMaster().file;
        while (lineIndex < lineCount) {
            TransUtil::transaction(file, [this] {
                QElapsedTimer batch;
                batch.start();
                batchChapters = 0;
                while (lineIndex < lineCount && batchChapters < BATCH_CHAPTERS && batch.elapsed() < BATCH_MILLIS) {
                    nextLine();
                }
            });
        }
    }

private:
    void nextLine()
    {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), position);
        const QStringView line = QStringView(text).mid(position, end < 0 ? -1 : end - position);
        position = end < 0 ? text.size() : end + 1;
        const qsizetype index = lineIndex++;
        const bool last = lineIndex == lineCount;
        const float fraction = float(index) / float(lineCount);
        progress(fraction, line, index == 0 || last);
        const bool heading = handleLine(line, fraction);
        if (last && !heading) {
            flush();
        }
    }

    // Takes one line as text or as heading; true for a heading, which has already stored
    // the text before it.
    bool handleLine(QStringView line, float fraction)
    {
        if (line.isEmpty() || line.size() > MAX_HEADING_LENGTH) {
            appendPending(line);
            return false;
        }
        QString title = line.toString();
        const QRegularExpressionMatch volumeMatch = volumePattern.match(title);
        if (volumeMatch.hasMatch()) {
            title = title.simplified();
        }
        const bool chapterHeading = chapterPattern.match(title).hasMatch();
        if (!volumeMatch.hasMatch() && !chapterHeading) {
            appendPending(line);
            return false;
        }
        flush();
        chapter.clear();
        // A volume heading repeating the current volume's number only ends the chapter.
        if (volumeMatch.hasMatch() && !volumeName.contains(volumeMatch.captured(0))) {
            report(fraction, title);
            volume = appendVolume(title);
        }
        if (chapterHeading) {
            title = title.simplified();
            report(fraction, title);
            chapter = appendChapter(title);
        }
        return true;
    }

    void appendPending(QStringView line)
    {
        pending += line;
        pending += QLatin1Char('\n');
    }

    // Stores the waiting text into the current chapter; text without a chapter (after a
    // volume heading) gets a chapter of its own unless it is blank.
    void flush()
    {
        if (!chapter && hasVisibleText(pending)) {
            chapter = appendChapter(DEFAULT_CHAPTER);
        }
        if (chapter) {
            const QStringList pieces = chapterPieces(pending);
            const QString name = chapter->row().name();
            QSharedPointer<OneChapter> target = chapter;
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (i > 0) {
                    target = appendChapter(name + QStringLiteral("（%1）").arg(i + 1));
                }
                if (!target->setText(pieces.at(i), QVariant(), QDateTime())) {
                    throw QStringLiteral("保存章节失败");
                }
            }
        }
        pending.clear();
    }

    QSharedPointer<OneSubsection> appendVolume(const QString& name)
    {
        book->getCacheSubs(false);
        qsizetype count = 0;
        {
            ModelLocker locker(book);
            count = book->getCacheSubs(false).size();
        }
        QSharedPointer<OneSubsection> created = book->insertSubsectionToNext(count - 1, name, 0, QDateTime());
        if (!created) {
            throw QStringLiteral("创建分卷失败");
        }
        volumeName = name;
        return created;
    }

    QSharedPointer<OneChapter> appendChapter(const QString& name)
    {
        volume->getCacheChapters(false);
        qsizetype count = 0;
        {
            ModelLocker locker(book);
            count = volume->getCacheChapters(false).size();
        }
        QSharedPointer<OneChapter> created =
            volume->insertChapterToNext(count - 1, name, 0, QString(), QDateTime(), QDateTime());
        if (!created) {
            throw QStringLiteral("创建章节失败");
        }
        ++batchChapters;
        return created;
    }

    // A heading: shown in the book's status record, and reported.
    void report(float fraction, const QString& title)
    {
        book->updateItemData([&](BookItemData& data) {
            data.progress = fraction;
            data.message = title;
        });
        progress(fraction, title, false);
    }

    void progress(float fraction, QStringView line, bool force)
    {
        if (!force && fraction - lastFraction < PROGRESS_STEP && progressTimer.elapsed() < PROGRESS_MILLIS) {
            return;
        }
        lastFraction = fraction;
        progressTimer.start();
        emit thread.onProgress(book, fraction, line.toString());
    }

    CreateBookFromTxtThread& thread;
    const QSharedPointer<OneBook> book;
    const QString& text;
    const qsizetype lineCount;
    const QRegularExpression volumePattern;
    const QRegularExpression chapterPattern;
    qsizetype lineIndex = 0;
    qsizetype position = 0; // where the next line starts in text
    QSharedPointer<OneSubsection> volume;
    QString volumeName;
    QSharedPointer<OneChapter> chapter; // receives the pending text; null after a volume heading
    QString pending;
    int batchChapters = 0;
    float lastFraction = 0;
    QElapsedTimer progressTimer;
};

CreateBookFromTxtThread::CreateBookFromTxtThread(const QString& path, const qint64& userId, const QString& group)
    : userId(userId)
    , file(path)
    , name(bookNameOf(file))
    , group(group)
    , bookShown(bookShownHook())
{
}

QString CreateBookFromTxtThread::bookName() const
{
    return name;
}

void CreateBookFromTxtThread::setBookShownHook(const std::function<void()>& hook)
{
    bookShownHook() = hook;
}

void CreateBookFromTxtThread::refuse(const QString& reason)
{
    // The shelf's toast may go unseen: an end asked meanwhile comes with the import's end.
    qWarning("CreateBookFromTxtThread::run: no book made from %s: %s", qUtf8Printable(file.fileName()),
             qUtf8Printable(reason));
    emit onFinish(QSharedPointer<OneBook>(), false, reason);
}

void CreateBookFromTxtThread::run()
{
    if (!file.exists()) {
        refuse(QStringLiteral("文件不存在"));
        return;
    }
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
    }
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        refuse(QStringLiteral("文件打开失败：") + file.errorString());
        return;
    }
    file.close();
    QString refusal;
    qsizetype replaced = 0;
    QString text = decodeText(data, &refusal, &replaced);
    data = QByteArray();
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    loneCarriageReturnsToLineFeeds(text);

    QSharedPointer<OneBook> book;
    // The import's work on the book, from the moment the shelf can know the book.
    BookWork work;
    try {
        book = BookManager::createOneBook(name, userId, QImage(), group, true, 0, QString(), QString());
        if (!book) {
            throw QStringLiteral("书籍文件创建失败");
        }
        work = BookWork(book);
        // Cleared once the import is done: a book found marked was left half imported.
        book->setImportUnfinished(true);
        book->updateItemData([](BookItemData& data) {
            data.operation = OPERATION;
            data.busy = true;
        });
        emit onCreatedBook(book);
        if (bookShown) {
            bookShown();
        }
        Import(*this, book, text).run();
        book->setImportUnfinished(false);
    } catch (const QString& error) {
        qCritical() << "CreateBookFromTxtThread::run:" << error;
        if (book) {
            // A failed batch was rolled back: the lists take what the file kept.
            book->getSubs();
        }
        emit onFinish(book, false, QStringLiteral("创建失败：") + error);
        return;
    }
    emit onFinish(book, true,
                  replaced == 0 ? QStringLiteral("完成")
                                : QStringLiteral("完成，%1个无法识别的字符已替换为“\uFFFD”").arg(replaced));
}
