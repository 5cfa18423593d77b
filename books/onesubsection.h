#pragma once

#include "books/onechapter.h"
#include "store/book/gvsub.h"

#include <QDateTime>
#include <QEnableSharedFromThis>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWeakPointer>

class OneBook;
namespace BookRow {
template <typename Object, typename Row>
class Edits;
}

// One volume of an open book (a normal volume, the related material or the outline): its
// GvSub row, which every changing setter writes back at once, and its chapter lists. The
// live chapters are ordered by the chain of their nextId links, and every load writes the
// chain back as the list orders it; the deleted chapters are those in the recycle bin.
// Made by OneBook::getOneSubsection; held by shared pointers. Its book is held weakly.
//
// Fields and lists are read and changed under the book's modelMutex(); see OneBook.
// Operations on several rows run in one transaction and change the objects only after it
// committed: a failure (logged, false or null) leaves them as the file has them.
class OneSubsection : public GvSub, public QEnableSharedFromThis<OneSubsection>
{
    friend class OneChapter;
    friend class OneBook;

public:
    OneSubsection(const GvSub& row, const QWeakPointer<OneBook>& book);
    ~OneSubsection() override;

    // Writes the whole row, first stamping updatedAt with now when stamp is set. A failure
    // is logged; inside a transaction it is thrown on so the transaction rolls back.
    void updateThis(bool stamp);
    // Writes that one column (and updatedAt, stamped with now, when stamp is set); the
    // setters use it, so they never undo what another thread wrote to other columns.
    void updateColumn(const QString& column, bool stamp);
    // A copy of the fields, taken under the model lock.
    GvSub row() const;
    // Stores those columns of row (all for none) as this volume's row; throws the failure's text.
    void writeRow(GvSub& row, const QStringList& columns) const;
    // The volume's fields changed: the book computes its cloud status anew.
    void rowChanged() const;

    // The volume's cloud status: nothing when its book is gone or not in the cloud; else
    // InStep with the flags of its own record times (normal volumes only) and of its live
    // chapters (those with an updatedAt that do not wait for their cloud text). A false
    // force answers the last value until a chapter of the volume changes.
    CloudState getCloudStatus(bool force);
    // A chapter of the volume or its live list changed: its part of the status is
    // computed anew on the next request.
    void markChaptersChanged();

    // Null once the book object is gone.
    QSharedPointer<OneBook> getOneBook() const;
    // A new chapter object for the row, bound to this volume and its book.
    QSharedPointer<OneChapter> getOneChapter(const GvChapter& row);

    // Setters write their column only when the value changes; setName stamps updatedAt.
    void setName(const QString& name);
    void setSubNext(const QVariant& subNext);
    void setYunId(const QVariant& yunId);
    void setYunUpdatedAt(const QDateTime& time);

    // The live chapters loaded anew in chain order, then the stored chain rewritten to
    // follow the list (only changed links).
    QList<QSharedPointer<OneChapter>>& getChapters();
    // The live chapters, loaded when they are not yet; with resort the cached list is first
    // reordered by its links (nothing written). Hold modelMutex() while using it; call it
    // once before taking that lock, since a first call loads the list under the writer
    // lock (under the model lock it loads without rewriting the links).
    QList<QSharedPointer<OneChapter>>& getCacheChapters(bool resort);
    // Makes the stored chain follow the list: each chapter links to the next, the last -1.
    void resetChapOrder();
    // The first live chapter with that id, or null.
    QSharedPointer<OneChapter> getSelectChapter(const qint64& id);
    QSharedPointer<OneChapter> findChapterById(qint64 id);

    // Creates a chapter after position index (-1: in front) with an empty text row and
    // returns it, null (logged) on failure or for a position outside the list. The cloud
    // arguments are those of a chapter pulled from the cloud: its updatedAt is yunUpdatedAt
    // when valid, and its textUpdatedAt stays invalid when yunTextUpdatedAt is valid.
    QSharedPointer<OneChapter> insertChapterToNext(const qint64& index, const QString& name, qint64 yunId,
                                                   QString yunMd5, QDateTime yunUpdatedAt, QDateTime yunTextUpdatedAt);
    // Puts an existing chapter of this book before position pos (clamped to the list) with
    // a stamped updatedAt; its text and md5 stay as they are, so the cloud sees a changed
    // record, not a changed text. Its former predecessor is not relinked (see
    // moveChapterToSub). False (logged) on failure or for a chapter of another book.
    bool insertChapter(qint64 pos, const QSharedPointer<OneChapter>& chapter);
    // Moves the chapter at from before the chapter now at to (to >= count: to the end) and
    // stamps it; true without writing when from equals to.
    bool moveChapter(const int& from, const int& to);
    // Moves the chapter at from to position to of another volume of the book; false
    // without writing for from outside the list.
    bool moveChapterToSub(const int& from, const QSharedPointer<OneSubsection>& target, const int& to);
    // Puts the volume and its live chapters into the recycle bin (cloud marks cleared,
    // updatedAt of the chapters now; they move from the live list to the deleted one); the
    // live volume before it links to its successor. The caller takes it out of the book's
    // list.
    bool deleteThisSubsection();
    // The chapters in the recycle bin, oldest deletion first; loaded on first use or when
    // forced. Hold modelMutex() while using it.
    QList<QSharedPointer<OneChapter>>& getDeletedChapters(bool force);
    // Brings the deleted chapters back behind the live ones, in their old chain order and
    // with an empty md5, and the volume too when it was deleted (subNext -1: the caller
    // puts it back into the book's list and has the links rewritten). False when there is
    // nothing to bring back.
    bool recoverThisDeletedSub();

    // Whether the catalogue shows the volume opened; only the catalogue uses it.
    bool groupExpand = false;

private:
    qint64 rowId() const;
    bool chaptersLoaded() const;
    // Plans putting chapter at pos of this list into edits and returns the clamped
    // position; the list must be loaded.
    qint64 planInsert(qint64 pos, const QSharedPointer<OneChapter>& chapter, const QDateTime& now,
                      BookRow::Edits<OneChapter, GvChapter>& edits);
    // Takes the chapter into the live list at position at (clamped); under the model lock.
    void placeChapter(qint64 at, const QSharedPointer<OneChapter>& chapter);
    // The loaded chapters that link to from link to to instead (in memory only).
    void relinkChapters(qint64 from, qint64 to);
    QList<QSharedPointer<OneChapter>> queryChapters(bool deleted);

    QWeakPointer<OneBook> book;
    QList<QSharedPointer<OneChapter>> chapters;
    bool loaded = false;
    QList<QSharedPointer<OneChapter>> deletedChapters;
    bool deletedLoaded = false;
    CloudState cloudStatus;      // the last computed status; none: none yet, or not in the cloud
    CloudState chaptersStatus;   // the live chapters' part of it
    bool chaptersChanged = true; // chaptersStatus is to be computed anew
};
