/*
 * Keeps one chapter's row, encrypted text and text history in the book's database in step with the
 * loaded object. The column setters change the object first and then write that column, while
 * storing text, deleting and recovering write the file in a transaction and change loaded objects
 * only after it. A text is cut, counted, encrypted and hashed on its way in, and a generation
 * number per chapter, held by the book, lets a store built on an older text be refused. The
 * current text and its history share the GvText table and are told apart by the chapter's textId.
 * Deletion also mends the nextId chain, in the file and in the loaded volumes.
 */
#include "books/onechapter.h"

#include "books/bookmanager.h"
#include "books/bookrow.h"
#include "books/onebook.h"
#include "books/onesubsection.h"
#include "core/encryptutil.h"
#include "store/querybuilder.h"
#include "store/transutil.h"

#include <QDebug>
#include <QStringDecoder>

namespace {

using ChapterEdits = BookRow::Edits<OneChapter, GvChapter>;

// Bound in the order new successor, volume, removed chapter. With the chain 5, 7, 9, removing 7
// binds 9, the volume and 7, so row 5 gets nextId 9. Rows in the recycle bin keep their old link.
const QString RELINK_PREDECESSOR =
    QStringLiteral("update GvChapter set nextId=? where subId=? and nextId=? and isDelete=0");

const QString UNREADABLE_TEXT = QStringLiteral("读取章节当前内容失败");

// The blob's MD5; an empty text row and chapter hold an empty (not a null) MD5.
QString blobMd5(const QByteArray& blob)
{
    // The hash covers the encrypted bytes, so it compares with hashes of other blobs and not with
    // one of the plain text.
    return blob.isEmpty() ? QStringLiteral("") : EncryptUtil::md5(blob);
}

bool isAsciiWhitespace(char16_t c)
{
    // The range runs from 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

// Book and volume are held weakly, so a chapter does not keep them alive. Methods that need one
// must take a strong reference and cope with null.
OneChapter::OneChapter(const GvChapter& row, const QWeakPointer<OneBook>& book,
                       const QWeakPointer<OneSubsection>& volume)
    : GvChapter(row)
    , book(book)
    , volume(volume)
{
}

OneChapter::~OneChapter()
{
    qDebug() << "OneChapter release:" << name();
}

// An empty column list stands for the whole row, as in writeRow. Of the setters here, those for
// name and subId pass true for stamp and the others pass false.
void OneChapter::updateThis(bool stamp)
{
    BookRow::updateRow(*this, QStringList(), stamp, "OneChapter::updateThis:");
}

void OneChapter::updateColumn(const QString& column, bool stamp)
{
    BookRow::updateRow(*this, {column}, stamp, "OneChapter::updateThis:");
}

// The copy is taken under the model lock, so its fields belong to one moment. Callers then work on
// the copy without holding the lock during database calls.
GvChapter OneChapter::row() const
{
    ModelLocker locker(getOneBook());
    return GvChapter(*this);
}

void OneChapter::writeRow(GvChapter& row, const QStringList& columns) const
{
    const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
    // The volume is marked before the write, so it stays marked even when the write fails.
    rowChanged();
    if (columns.isEmpty()) {
        owner->getMaster().chapterDao.update(row, true);
    } else {
        owner->getMaster().chapterDao.updateColumns(row, columns);
    }
}

void OneChapter::rowChanged() const
{
    if (const QSharedPointer<OneSubsection> own = getOneSubsection()) {
        own->markChaptersChanged();
    }
}

// CHAPTER_SIDES_SQL expresses the same rule for volumes that are not loaded, so a change here
// needs the same change there. Equal record times, a cloud text time and no local text time give 1
// | 4 | 16 = 21, the value that query leaves out.
CloudState OneChapter::getCloudStatus(const GvChapter& chapter)
{
    const bool sameRecord = BookRow::sameTime(chapter.updatedAt(), chapter.yunUpdatedAt());
    const bool sameText = BookRow::sameTime(chapter.textUpdatedAt(), chapter.yunTextUpdatedAt());
    if (chapter.md5() == chapter.yunMd5() && sameRecord && sameText) {
        return CloudFlag::InStep;
    }
    const CloudState record =
        sameRecord ? CloudState(CloudFlag::InStep) : BookRow::newerSide(chapter.updatedAt(), chapter.yunUpdatedAt());
    // Only an earlier local text time points to the cloud, so a tie counts as newer here. When the
    // times all agree but the MD5s differ, the result is 1 | 2 = 3.
    const CloudFlag text =
        BookRow::earlier(chapter.textUpdatedAt(), chapter.yunTextUpdatedAt()) ? CloudFlag::CloudNewer : CloudFlag::LocalNewer;
    return record | text | (chapter.textUpdatedAt().isValid() ? CloudState() : CloudState(CloudFlag::TextPending));
}

// The state is empty, not in step, when the book or volume is gone or the book has no cloud id of
// at least 1.
CloudState OneChapter::getCloudStatus()
{
    const QSharedPointer<OneBook> owner = getOneBook();
    if (!owner || !getOneSubsection() || owner->getYunId() < 1) {
        return {};
    }
    return getCloudStatus(row());
}

QSharedPointer<OneSubsection> OneChapter::getOneSubsection() const
{
    ModelLocker locker(getOneBook()); // moving the chapter to another volume changes the link
    return volume.toStrongRef();
}

// Takes no lock itself, because the other methods need its result to build their ModelLocker.
QSharedPointer<OneBook> OneChapter::getOneBook() const
{
    return book.toStrongRef();
}

// Refuses a null volume and one of another book. True means the link was moved; the result of the
// row write is not reported. The object is not moved between the volumes' chapter lists here.
bool OneChapter::setOneSubsection(const QSharedPointer<OneSubsection>& target)
{
    const QSharedPointer<OneBook> own = getOneBook();
    if (!target || !own || target->getOneBook() != own) {
        return false;
    }
    QVariant targetId;
    {
        ModelLocker locker(own);
        // The link moves before subId is written, so a rowChanged during that write marks the new
        // volume.
        volume = target;
        targetId = target->id();
    }
    setSubId(targetId);
    return true;
}

void OneChapter::setName(const QString& name)
{
    // The name is cleaned before the comparison, so one that fixFilename turns into the present
    // name counts as no change and causes no write.
    if (BookRow::assignChanged(*this, &GvChapter::name, &GvChapter::setName, BookManager::fixFilename(name),
                               BookRow::sameText)) {
        updateColumn(QStringLiteral("name"), true);
    }
}

void OneChapter::setSubId(const QVariant& subId)
{
    if (BookRow::assignChanged(*this, &GvChapter::subId, &GvChapter::setSubId, subId, BookRow::sameNumber)) {
        updateColumn(QStringLiteral("subId"), true);
    }
}

void OneChapter::setCount(const QVariant& count)
{
    if (BookRow::assignChanged(*this, &GvChapter::count, &GvChapter::setCount, count, BookRow::sameNumber)) {
        updateColumn(QStringLiteral("count"), false);
    }
}

void OneChapter::setSelection(const QVariant& selection)
{
    if (BookRow::assignChanged(*this, &GvChapter::selection, &GvChapter::setSelection, selection,
                               BookRow::sameNumber)) {
        updateColumn(QStringLiteral("selection"), false);
    }
}

void OneChapter::setNextId(const QVariant& nextId)
{
    if (BookRow::assignChanged(*this, &GvChapter::nextId, &GvChapter::setNextId, nextId, BookRow::sameNumber)) {
        updateColumn(QStringLiteral("nextId"), false);
    }
}

void OneChapter::setYunId(const QVariant& yunId)
{
    if (BookRow::assignChanged(*this, &GvChapter::yunId, &GvChapter::setYunId, yunId, BookRow::sameNumber)) {
        updateColumn(QStringLiteral("yunId"), false);
    }
}

void OneChapter::setMd5(const QString& md5)
{
    if (BookRow::assignChanged(*this, &GvChapter::md5, &GvChapter::setMd5, md5, BookRow::sameText)) {
        updateColumn(QStringLiteral("md5"), false);
    }
}

void OneChapter::setYunMd5(const QString& yunMd5)
{
    if (BookRow::assignChanged(*this, &GvChapter::yunMd5, &GvChapter::setYunMd5, yunMd5, BookRow::sameText)) {
        updateColumn(QStringLiteral("yunMd5"), false);
    }
}

void OneChapter::setYunUpdatedAt(const QDateTime& time)
{
    if (BookRow::assignChanged(*this, &GvChapter::yunUpdatedAt, &GvChapter::setYunUpdatedAt, time,
                               BookRow::sameTime)) {
        updateColumn(QStringLiteral("yunUpdatedAt"), false);
    }
}

void OneChapter::setYunTextUpdatedAt(const QDateTime& time)
{
    if (BookRow::assignChanged(*this, &GvChapter::yunTextUpdatedAt, &GvChapter::setYunTextUpdatedAt, time,
                               BookRow::sameTime)) {
        updateColumn(QStringLiteral("yunTextUpdatedAt"), false);
    }
}

void OneChapter::setTextUpdatedAt(const QDateTime& time)
{
    if (BookRow::assignChanged(*this, &GvChapter::textUpdatedAt, &GvChapter::setTextUpdatedAt, time,
                               BookRow::sameTime)) {
        updateColumn(QStringLiteral("textUpdatedAt"), false);
    }
}

// Gives the bytes as stored, still encrypted. Empty bytes with ok true mean an empty chapter; with
// ok false they mean the text could not be read, so callers must look at ok before they overwrite
// or copy anything.
QByteArray OneChapter::getTextBytes(bool* ok)
{
    bool read = false;
    QByteArray bytes;
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        // The row is looked up by textId, since the history versions carry the same chapId.
        QSqlQuery query = QueryBuilder<GvText>(&owner->getMaster().textDao)
                              .select(QStringLiteral("text"))
                              .eq(QStringLiteral("id"), row().textId())
                              .doQuery();
        // Every chapter has its text row: without it the text is lost, not empty.
        read = query.next();
        if (read) {
            bytes = query.value(0).toByteArray();
        } else {
            qCritical() << "OneChapter::getTextBytes: the text row of chapter" << row().id() << "is missing";
        }
    } catch (const QString& error) {
        qCritical() << "OneChapter::getTextBytes:" << error;
    }
    if (ok) {
        *ok = read;
    }
    return bytes;
}

QString OneChapter::bytesToText(const QByteArray& bytes, bool* ok)
{
    if (ok) {
        *ok = true;
    }
    if (bytes.isEmpty()) {
        return QString();
    }
    const QByteArray plain = EncryptUtil::decryptAES(BookManager::SAVE_PASSWORD(), bytes);
    // Bytes that decrypt to nothing count as a failure, because an empty text has already returned
    // above.
    if (!plain.isEmpty()) {
        // Stateless makes a sequence cut off at the end an error instead of input awaiting more
        // bytes. ConvertInitialBom keeps a leading U+FEFF in the text, so it survives saving and
        // loading.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // Decoding runs when the result is turned into a QString, so hasError has its answer only
        // after this line.
        const QString text = decoder.decode(plain);
        if (!decoder.hasError()) {
            return text;
        }
        qCritical() << "OneChapter::bytesToText: the decrypted text is not UTF-8";
    }
    if (ok) {
        *ok = false;
    }
    return QString();
}

// A missing row and an undecipherable text both give ok false with an empty string.
QString OneChapter::getText(bool* ok)
{
    bool read = false;
    const QByteArray bytes = getTextBytes(&read);
    if (!read) {
        if (ok) {
            *ok = false;
        }
        return QString();
    }
    return bytesToText(bytes, ok);
}

// For "第1章 abc—好" the count is 5: 第, the run "1", 章, the run "abc" and 好. A character outside the
// basic plane is two UTF-16 units and adds 2.
qint64 OneChapter::getChineseCount(const QString& text)
{
    // One pass equal to: every run of [!-~] becomes one unit, then ASCII whitespace,
    // U+3000 and U+2014 are dropped and the UTF-16 units left are counted.
    qint64 count = 0;
    bool inAsciiRun = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= u'!' && unit <= u'~') {
            if (!inAsciiRun) {
                ++count;
                inAsciiRun = true;
            }
            continue;
        }
        // Dropped characters end a run as well, so "ab cd" counts 2 and not 1.
        inAsciiRun = false;
        if (!isAsciiWhitespace(unit) && unit != u'\u3000' && unit != u'\u2014') {
            ++count;
        }
    }
    return count;
}

QString OneChapter::cutText(const QString& text)
{
    if (text.size() <= MAX_CHAPTER_LENGTH) {
        return text;
    }
    // The limit is in UTF-16 units. If the last unit kept is a high surrogate, its partner lies
    // just past the limit, so one unit less is kept; half a pair could not be turned into valid
    // UTF-8.
    const qsizetype keep = text.at(MAX_CHAPTER_LENGTH - 1).isHighSurrogate() ? MAX_CHAPTER_LENGTH - 1
                                                                              : MAX_CHAPTER_LENGTH;
    return text.left(keep);
}

QByteArray OneChapter::encryptText(const QString& text)
{
    const QByteArray plain = text.toUtf8();
    const QByteArray blob = EncryptUtil::encryptAES(BookManager::SAVE_PASSWORD(), plain);
    // Without this check a failed encryption would look like an empty text and overwrite the
    // stored one.
    if (blob.isEmpty() && !plain.isEmpty()) {
        throw QStringLiteral("章节内容加密失败");
    }
    return blob;
}

// ANY_GENERATION skips the generation check, so this store replaces whatever text is there and
// false means a failure.
bool OneChapter::setText(const QString& text, const QVariant& count, const QDateTime& time)
{
    return storeText(text, count, time, ANY_GENERATION) == TextStore::Stored;
}

// Read this before taking the text to edit and hand it to storeText as base. A chapter without an
// entry reads as 0.
qint64 OneChapter::textGeneration() const
{
    const QSharedPointer<OneBook> owner = getOneBook();
    if (!owner) {
        return 0;
    }
    ModelLocker locker(owner);
    return owner->textGenerations.value(sortId());
}

// Stores the text, its figures and a new generation together. An invalid count is computed from
// the cut text and an invalid time becomes the present. On success generation receives the number
// to use as base for the next store; error is filled only for Failed, not for Superseded.
OneChapter::TextStore OneChapter::storeText(const QString& text, const QVariant& count, const QDateTime& time,
                                            qint64 base, QString* error, qint64* generation)
{
    // A refused store leaves the transaction by the same exception as a real failure, so this flag
    // tells the two apart in the handler.
    bool superseded = false;
    qint64 stored = 0;
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        BookDaoMaster& master = owner->getMaster();
        // Cutting comes first so that the computed count and the MD5 describe what is really
        // stored. A count given by the caller is taken as it is.
        const QString cut = cutText(text);
        const qint64 words = count.isValid() ? count.toLongLong() : getChineseCount(cut);
        const QDateTime textTime = time.isValid() ? time : QDateTime::currentDateTime();
        const QByteArray blob = encryptText(cut);
        const QString md5 = blobMd5(blob);
        const GvChapter current = row();
        const qint64 id = current.id().toLongLong();
        // The transaction holds the file's write lock from its start, so no other store of
        // this chapter runs between the check and the commit.
        TransUtil::transaction(master.file, [&] {
            {
                ModelLocker locker(owner);
                // If an editor took its text at generation 3 and another store has since raised it
                // to 4, base 3 no longer matches and nothing is written.
                if (base != ANY_GENERATION && owner->textGenerations.value(id) != base) {
                    superseded = true;
                    throw QStringLiteral("章节内容已被更新的内容取代");
                }
                // The number is only worked out here; the counter itself rises after the commit,
                // since the transaction can still fail.
                stored = owner->textGenerations.value(id) + 1;
            }
            const QSqlQuery query = master.execSql(QStringLiteral("update GvText set chapId=?,text=?,count=?,md5=? where id = ?"),
                                                   {current.id(), blob, words, md5, current.textId()});
            // An update that matches no row is no SQL error. Without this check the text would be
            // lost while the chapter row received its new MD5 and count. SQLite counts a matched
            // row even when its values stay the same.
            if (query.numRowsAffected() != 1) {
                throw QStringLiteral("章节正文记录不存在");
            }
            // Written whatever the object holds: after a failed commit elsewhere the row,
            // not the object, is what a store must put right.
            GvChapter figures = current;
            figures.setMd5(md5);
            figures.setCount(words);
            figures.setTextUpdatedAt(textTime);
            // Naming the three columns keeps the write from putting back older values of the
            // others from the copy.
            writeRow(figures, {QStringLiteral("md5"), QStringLiteral("count"), QStringLiteral("textUpdatedAt")});
            // The object and the generation follow the file only once the text is in it: a
            // caller's transaction that fails later leaves them as the file still is.
            TransUtil::afterCommit(master.file, [this, self = sharedFromThis(), owner, id, md5, words, textTime] {
                {
                    // The captured self and owner keep chapter and book alive until an outer
                    // transaction commits.
                    ModelLocker locker(owner);
                    // The qualified calls set the fields alone; this class's own setters would go
                    // on to write the row again.
                    GvChapter::setMd5(md5);
                    GvChapter::setCount(words);
                    GvChapter::setTextUpdatedAt(textTime);
                    ++owner->textGenerations[id];
                }
                // writeRow marked the volume before the object changed, so it is marked again now
                // that the new figures are visible.
                rowChanged();
            });
        });
        // Inside a caller's transaction this number runs ahead of the counter, which reaches it at
        // the commit.
        if (generation) {
            *generation = stored;
        }
        return TextStore::Stored;
    } catch (const QString& reason) {
        if (superseded) {
            qDebug() << "OneChapter::storeText:" << reason;
            return TextStore::Superseded;
        }
        qCritical() << "OneChapter::setText:" << reason;
        if (error) {
            *error = reason;
        }
        return TextStore::Failed;
    }
}

// Expects bytes already encrypted. With max 10, nine history versions stay beside the current
// text; with max 1 or less the limit is 0 and even the version just added is removed.
bool OneChapter::saveHistory(const QByteArray& bytes, const qint64& count, const QString& md5, const int& max,
                             QString* error)
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        BookDaoMaster& master = owner->getMaster();
        const GvChapter current = row();
        GvText version(QVariant(), current.id(), bytes, count, md5, QDateTime::currentDateTime());
        master.textDao.insert(version);
        // Keeps the newest max - 1 versions beside the current text. Said this way rather
        // than as a number of rows to remove, versions added at once from several threads
        // never trim each other's rows twice.
        master.execSql(QStringLiteral("delete from GvText where chapId = ? and id != ? and id not in (select id from "
                                      "GvText where chapId = ? and id != ? order by createdAt desc, id desc limit ?)"),
                       {current.id(), current.textId(), current.id(), current.textId(), qMax(max - 1, 0)});
        return true;
    } catch (const QString& reason) {
        qCritical() << "OneChapter::saveHistory(bytes...):" << reason;
        if (error) {
            *error = reason;
        }
        return false;
    }
}

bool OneChapter::saveHistory(const QString& text, const QVariant& count, const int& max, QString* error)
{
    QByteArray blob;
    qint64 words = 0;
    try {
        // Cut, counted and encrypted as in storeText, so a version holds what a store of the same
        // text would hold.
        const QString cut = cutText(text);
        words = count.isValid() ? count.toLongLong() : getChineseCount(cut);
        blob = encryptText(cut);
    } catch (const QString& reason) {
        qCritical() << "OneChapter::saveHistory(text...):" << reason;
        if (error) {
            *error = reason;
        }
        return false;
    }
    return saveHistory(blob, words, blobMd5(blob), max, error);
}

// Copies the stored bytes without decrypting them, so a text that cannot be read is still kept.
bool OneChapter::saveHistory(const int& max, QString* error)
{
    bool read = false;
    const QByteArray bytes = getTextBytes(&read);
    if (!read) {
        if (error) {
            *error = UNREADABLE_TEXT;
        }
        return false;
    }
    const GvChapter current = row();
    return saveHistory(bytes, current.count().toLongLong(), current.md5(), max, error);
}

// Meant to run before a store replaces the text. True also covers the cases where nothing needs
// keeping; false means the current text was not secured.
bool OneChapter::keepReplacedText(const QString& text, int max, QString* error)
{
    bool read = false;
    const QByteArray bytes = getTextBytes(&read);
    if (!read) {
        if (error) {
            *error = UNREADABLE_TEXT;
        }
        return false;
    }
    if (bytes.isEmpty()) {
        return true;
    }
    // An unreadable current text differs from every text: its bytes are kept.
    bool readable = false;
    const QString current = bytesToText(bytes, &readable);
    // Compared with the cut text because that is what a store would write. An overlong text whose
    // kept part equals the current one replaces nothing.
    if (readable && current == cutText(text)) {
        return true;
    }
    const GvChapter stored = row();
    return saveHistory(bytes, stored.count().toLongLong(), stored.md5(), max, error);
}

// Newest first, without the current text, which shares the chapId and is left out by its textId.
QList<QSharedPointer<GvText>> OneChapter::getAllHistory()
{
    const QSharedPointer<OneBook> owner = getOneBook();
    if (!owner) {
        return {};
    }
    const GvChapter current = row();
    return QueryBuilder<GvText>(&owner->getMaster().textDao)
        .eq(QStringLiteral("chapId"), current.id())
        .ne(QStringLiteral("id"), current.textId())
        .orderByDesc(QStringLiteral("createdAt"))
        .list();
}

// Moves the chapter to the recycle bin and closes the gap it leaves. Its texts stay, and its cloud
// marks are cleared.
bool OneChapter::deleteThisChapter()
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        BookDaoMaster& master = owner->getMaster();
        // Copied before the edits, as the old volume and successor are needed for both relinking
        // steps.
        const GvChapter current = row();
        const QDateTime now = QDateTime::currentDateTime();
        ChapterEdits edits;
        edits.add(this, [now](GvChapter& chapter) {
            chapter.setIsDelete(true);
            // A null cloud id also reads as 0 and is left null.
            if (chapter.yunId().toLongLong() != 0) {
                chapter.setYunId(0);
            }
            if (!chapter.yunMd5().isEmpty()) {
                chapter.setYunMd5(QStringLiteral(""));
            }
            chapter.setYunUpdatedAt(QDateTime());
            chapter.setYunTextUpdatedAt(QDateTime());
            // This time starts the month after which deleteOverTimeRecycle removes the chapter and
            // its texts.
            chapter.setUpdatedAt(now);
        });
        // Both writes must land together, or the predecessor would point at a chapter in the bin.
        TransUtil::transaction(master.file, [&] {
            edits.write();
            master.execSql(RELINK_PREDECESSOR, {current.nextId(), current.subId(), current.id()});
        });
        // Loaded objects change only after the transaction has succeeded; an exception skips this
        // and leaves them as they were.
        edits.apply(owner);
        relinkLoadedPredecessors(owner, current.subId().toLongLong(), current.sortId(), current.sortNextId());
        return true;
    } catch (const QString& error) {
        qCritical() << "OneChapter::deleteThisChapter:" << error;
        return false;
    }
}

// Removes the row, the current text and the whole history. For a chapter already in the bin the
// relink normally matches no row, since deleteThisChapter has led the chain past it.
bool OneChapter::deleteThisChapterCompletely()
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        BookDaoMaster& master = owner->getMaster();
        const GvChapter current = row();
        TransUtil::transaction(master.file, [&] {
            master.execSql(QStringLiteral("delete from GvText where chapId=?"), {current.id()});
            master.execSql(RELINK_PREDECESSOR, {current.nextId(), current.subId(), current.id()});
            master.chapterDao.deleteById(current.id());
        });
        relinkLoadedPredecessors(owner, current.subId().toLongLong(), current.sortId(), current.sortNextId());
        return true;
    } catch (const QString& error) {
        qCritical() << "OneChapter::deleteThisChapterCompletely:" << error;
        return false;
    }
}

bool OneChapter::recoverDeletedThisChapter(const QVariant& target)
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        const QSharedPointer<OneSubsection> own = getOneSubsection();
        if (!own) {
            throw QStringLiteral("章节所在分卷已不存在");
        }
        // A missing or null target leaves the chapter in the volume its row names.
        const QVariant subId = target.isValid() && !target.isNull() ? QVariant(target.toLongLong()) : row().subId();
        const QDateTime now = QDateTime::currentDateTime();
        // A volume in the recycle bin comes back with the chapter; a live one keeps its
        // cloud id.
        const bool volumeDeleted = own->row().isDelete().toLongLong() != 0;
        BookRow::Edits<OneSubsection, GvSub> volumeEdits;
        volumeEdits.add(own, [now, volumeDeleted](GvSub& sub) {
            if (volumeDeleted) {
                sub.setIsDelete(0);
                sub.setYunId(0);
            }
            // The volume's time is renewed even when it was live.
            sub.setUpdatedAt(now);
        });
        ChapterEdits edits;
        edits.add(this, [subId](GvChapter& chapter) {
            chapter.setIsDelete(false);
            chapter.setSubId(subId);
            // The old link belongs to the chain before the deletion. If 7 was taken out of 5, 7,
            // 9, then 5 now points to 9, and a recovered 7 with its old link would give 9 two
            // predecessors.
            chapter.setNextId(-1);
        });
        // One transaction, so a failure cannot leave a live chapter in a volume still marked
        // deleted.
        TransUtil::transaction(owner->getMaster().file, [&] {
            volumeEdits.write();
            edits.write();
        });
        volumeEdits.apply(owner);
        edits.apply(owner);
        return true;
    } catch (const QString& error) {
        qCritical() << "OneChapter::recoverDeletedThisChapter:" << error;
        return false;
    }
}

// The error belongs to the book's database as a whole, so it may stem from work on another
// chapter.
QString OneChapter::lastError() const
{
    const QSharedPointer<OneBook> owner = getOneBook();
    return owner ? owner->getMaster().lastError() : QString();
}

// Does for loaded chapters what RELINK_PREDECESSOR does for the rows, and is called once the
// transaction has succeeded.
void OneChapter::relinkLoadedPredecessors(const QSharedPointer<OneBook>& owner, qint64 subId, qint64 id, qint64 next)
{
    QList<QSharedPointer<OneSubsection>> volumes = owner->loadedSubs(subId);
    const QSharedPointer<OneSubsection> own = getOneSubsection();
    // The chapter's own volume object is added when loadedSubs did not return it, but only if it
    // is the volume being relinked.
    if (own && !volumes.contains(own) && own->row().sortId() == subId) {
        volumes << own;
    }
    for (const QSharedPointer<OneSubsection>& loaded : volumes) {
        loaded->relinkChapters(id, next);
    }
}
