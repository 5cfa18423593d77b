#pragma once

#include "books/bookwork.h"

#include <QFile>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QThread>

class OneBook;
class OneChapter;
class OneSubsection;

// Writes a whole book as UTF-8 text (no byte-order mark) on a thread of its own: the
// outline volume first, then the volume list, chapters in list order. Either one file
// ("《book》", then every volume name and every chapter name and text, each followed by
// a blank line) or one file per chapter holding its text alone, in the tree
// <target>/<book>/<volume>/<chapter>.txt. Names in that tree are made safe as one path
// component each (BookManager::fixPathComponent), and names met twice in one folder get
// " (2)", " (3)", ...
//
// A chapter whose text cannot be read (a wrong chapter-text key, a damaged blob) fails the
// export with "读取章节【<chapter>】失败": the single file is left as it was before, and per
// chapter that chapter gets no file. Files are written beside their place and put there
// only when complete.
//
// Made by BookManager::outputBookTxt, which deletes the thread once it finished. Signals
// are emitted on the export thread and reach GUI receivers queued.
class OutputBookTxtThread : public QThread
{
    Q_OBJECT
public:
    OutputBookTxtThread(const QString& path, const QSharedPointer<OneBook>& book, bool singleFile);

signals:
    // The outcome; per chapter the message lists every failure, one line each, and is
    // empty on success.
    void onFinish(bool ok, QString message);
    // The fraction of the current volume's chapters done and the chapter at hand.
    void onProgress(float fraction, QString text = QString());

protected:
    void run() override;

private:
    // A volume as its lists hold it when its turn comes.
    struct Volume {
        QString name;
        QList<QPair<QString, QSharedPointer<OneChapter>>> chapters; // name, chapter
    };

    // The outline volume when the book has one, then the volume list.
    QList<QSharedPointer<OneSubsection>> volumes();
    Volume takeVolume(const QSharedPointer<OneSubsection>& volume);
    void writeSingleFile();
    void writePerChapter();

    QFile target;
    const QSharedPointer<OneBook> book;
    const bool singleFile;
    // Counted from construction (where the export starts) to the end of run().
    BookWork work;
};
