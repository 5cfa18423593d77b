#pragma once

#include "books/epubmaker.h"

#include <QByteArray>
#include <QDate>
#include <QSharedPointer>
#include <QString>

#include <functional>

class OneBook;

// The bookshelf's imports and exports without any widget: the names of export files, the
// backup copy of a book file, the import of a backup file and the DOCX and EPUB writing of
// a whole book. Each function runs wholly on its caller's thread; the page runs the long
// ones on the pool.
//
// Names taken from books (book, volume and chapter names, which come from the cloud, TXT
// files and foreign backups) become one path component each (BookManager::fixPathComponent:
// never "..", "." or empty, no separators), and a name met twice in one folder of the same
// export gets " (2)", " (3)", ... so an export never overwrites what it wrote itself.
namespace BookTransfer {

// A step of an export: the fraction of the volume done and "【volume】chapter".
using Progress = std::function<void(float progress, const QString& message)>;

// The outcome of a backup import: the toast text and whether it is a success.
struct ImportResult {
    bool ok = false;
    QString message;
};

// The start name of an export's save dialog: the book name as one path component, then
// the date as "yyyyMMdd" when it is valid.
QString startName(const QString& bookName, const QDate& date = QDate());
// The chosen path with suffix (".txt", ".epub", ".gvb") added unless it already ends so;
// the file dialogs of Linux do not add it. Empty stays empty.
QString withSuffix(const QString& path, const QString& suffix);
// An error text (rich text) for a result toast: at most its first 200 characters, then
// "..." when cut; a tag or entity the cut would split is left out whole.
QString cutError(const QString& text);

// Runs work inside a read transaction on the calling thread's connection to the book
// file, so no writer commits to the file meanwhile, and returns its error text; the
// transaction's own failure is returned without running work.
QString readLocked(const QString& bookFile, const std::function<QString()>& work);
// Copies the book file byte for byte to target, which must not exist yet: under readLocked
// to a snapshot beside the book file ("<book file>.<run>-<n>.snapshot"), then, with the lock
// ended, from the snapshot to target; the snapshot is removed in either case. The copy to
// target is written as "<target>.<random>.part" and takes the name target only once whole
// and on the disk. lockEnded, when given, runs once the book file is no longer read (before
// the copy to target). Empty on success, else the error text (an existing target stays
// untouched, a failed copy leaves no target and no part file, a killed one no target).
QString copyBookFile(const QString& bookFile, const QString& target,
                     const std::function<void()>& lockEnded = std::function<void()>());
// Removes the snapshots in the user's folder that were not made by this run of the program:
// those of exports cut by a kill. Book files stay as they are. Lists the user's folder: for
// the pool, not the GUI thread.
void removeLeftSnapshots(qint64 userId);
// Sets the step copyBookFile runs on its thread once the book's lock has ended, right
// before the copy to target; none by default. For tests, to hold an export there.
void setBeforeTargetCopy(std::function<void()> step);

// Imports the backup file source as a new book of the user in the group: a copy in the
// user's folder that must be a sound book file (BookManager::isSoundBookFile: the book
// tables, no trigger, no view, SQLite's quick check) before the book model opens it; then
// the user id and the group are written and the book is closed. A refused or failed copy
// is removed again.
ImportResult importBackup(const QString& source, qint64 userId, const QString& group);

// Writes one DOCX file per chapter into <folder>/<book>/<volume>/<chapter>.docx (every
// volume gets its folder, also without chapters) and returns the collected failures, one
// "【volume】chapter: reason<br/>" each, names escaped for rich text; empty on success.
QString exportDocx(const QSharedPointer<OneBook>& book, const QString& folder, const Progress& step,
                   const QString& templatePath = QString());

// Writes the book as one EPUB file with the cover (PNG bytes) and one navigation entry
// "sub<row id>" per volume; returns the failure (a line ending in "\n" that names the
// volume or chapter, escaped for rich text), empty on success. The first failure ends
// the export: the file is written beside path and put there only when complete, so a
// failed export leaves what stood at path and nothing beside it.
QString exportEpub(const QSharedPointer<OneBook>& book, const QString& path, const EpubMaker::EpubInfo& info,
                   const QByteArray& coverPng, const Progress& step);

} // namespace BookTransfer
