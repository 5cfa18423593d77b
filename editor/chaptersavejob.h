#pragma once

#include "books/onechapter.h"

#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

class OneBook;
class OneSubsection;

// What one save of a chapter editor hands back to the editor.
struct ChapterSaveResult {
    bool skipped = false;    // the save followed a reload: nothing was written
    bool superseded = false; // a newer text was stored meanwhile by someone else: nothing was written
    bool stored = false;     // the chapter text was stored
    qint64 addCount = 0;     // typed words this save counted (0 or negative too)
    bool typed = false;      // the saved change held input-method input
    qint64 lastCountTime = 0;
    qint64 generation = 0;   // the chapter's text generation after the store
    bool cut = false;        // the text was longer than a chapter holds: the book has only its head
    QString error;           // why the store failed
    QString backupPath;      // the backup written; empty when it could not be written
};

// One save of a chapter editor: the values it captured on the GUI thread and the work it
// does with them on any thread (the thread pool). It stores the text unless the editor
// reloaded or a newer text came meanwhile, counts the typed words and writes their
// writing record, keeps the cursor position and the book's selection and progress, and
// writes the backup file. It touches no widget.
//
// Counting: the difference between the new word count and the stored one counts when the
// change held input-method input and the difference is at most 15 words either way
// (more is a paste or a replacement); only a positive count that was stored makes a
// writing record, with the time since the last counted save, at most 5000 ms.
struct ChapterSaveJob {
    QSharedPointer<OneChapter> chapter;
    QString text;
    int position = 0;
    bool typed = false;
    bool skip = false;
    qint64 lastCountTime = 0; // ms since the epoch
    qint64 generation = 0;    // the text generation the editor's text builds on
    qint64 userId = 0;
    float feePrice = 0;
    QString bookName;
    QString volumeName;
    QString chapterName;

    static constexpr qint64 MAX_TYPED_DIFFERENCE = 15;
    static constexpr qint64 MAX_USE_TIME = 5000;

    ChapterSaveResult run() const;

    // The chapter the catalogue selects when the book opens again: an outline entry, or a
    // chapter of a volume.
    static void storeBookSelection(OneBook& book, const OneSubsection& volume, qint64 chapterId);

private:
    // The cursor position, and the book's selection, update time and progress, in one commit.
    void storeSelection() const;
};
