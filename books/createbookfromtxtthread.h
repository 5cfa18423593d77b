#pragma once

#include <QFile>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <functional>

class OneBook;

// Turns a plain text file into a new book of the user on a thread of its own. Lines that
// look like volume headings ("第一卷 ...") open volumes, lines that look like chapter
// headings ("第三章 ...", "序章", "楔子") open chapters, and the lines between headings
// become the chapter texts. Text before the first heading goes to "默认章节" of "默认卷";
// text between a volume heading and the next chapter heading to a "默认章节" of that
// volume; a text longer than a chapter holds is split at line ends into further chapters
// "<title>（2）", "（3）", ...
//
// The file is UTF-8 unless a byte-order mark names UTF-8, UTF-16 or UTF-32; a file
// without one that is not valid UTF-8 is read as GB18030. A file valid in neither that is
// UTF-8 but for a few damaged bytes (at most one character in 100) is read as UTF-8 with
// U+FFFD in their place, and the finish message tells how many. Binary files and files in
// no encoding are refused before any book is made. Lines end at a line feed or at a lone
// carriage return; a file named ".txt" gives the book "未命名".
//
// The book is marked while the import runs (OneBook::setImportUnfinished) and the mark is
// cleared once it succeeded, so a book whose import failed or was cut short (a crash)
// says so in its status when it is opened again.
//
// Made by BookManager::createBookFromTxt, which deletes the thread once it finished.
// Signals are emitted on the import thread and reach GUI receivers queued.
class CreateBookFromTxtThread : public QThread
{
    Q_OBJECT
public:
    CreateBookFromTxtThread(const QString& path, const qint64& userId, const QString& group);

    // The job's name in the book's status record while it runs.
    static inline const QString OPERATION = QStringLiteral("导入TXT");
    // The name the new book gets, from the file's name; known before the file is read.
    // Any thread.
    QString bookName() const;
    // Called on the import thread once the new book was reported (onCreatedBook), before
    // its first line is stored; the import goes on when it returns. Each import keeps the
    // hook set when it was made; empty (the default): nothing. Tests hold an import there.
    static void setBookShownHook(const std::function<void()>& hook);

signals:
    // The outcome; the book is null when none was made, and the log then names the file
    // and the reason. A failed import keeps the book as far as it was stored.
    void onFinish(QSharedPointer<OneBook> book, bool ok, QString message);
    // The new book, once before the first line is read.
    void onCreatedBook(QSharedPointer<OneBook> book);
    // The fraction of lines done and the line or heading at hand; sent for the first
    // and the last line and otherwise only when the fraction grew by 0.5 % or 50 ms
    // passed.
    void onProgress(QSharedPointer<OneBook> book, float fraction, QString line = QString());

protected:
    void run() override;

private:
    class Import;

    // Ends the run without a book: the reason goes to the log, then to onFinish.
    void refuse(const QString& reason);

    qint64 userId;
    QFile file;
    const QString name;
    QString group;
    const std::function<void()> bookShown;
};
