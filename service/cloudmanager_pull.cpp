// The sync driver and the pull: the cloud book's details, volumes, chapters and texts
// merged into the local book.
#include "service/cloudmanager.h"

#include "books/bookmanager.h"
#include "core/appconfig.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "core/threadwait.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "service/lostpush.h"
#include "service/syncjob.h"
#include "store/transutil.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

using SyncJob::SyncRows;

namespace {

const QString PULL_TITLE = QStringLiteral("拉取云端");
const QString PUSH_TITLE = QStringLiteral("上传云端");
const QString FETCHING = QStringLiteral("正在获取");
const QString ANOTHER_BOOK = QStringLiteral("云端书籍与本书不符，未合并");

template <typename T>
using Shared = QSharedPointer<T>;

// The list with the items of cloudOrder that it holds put, in cloud order, into the places
// those items hold in it; the other items keep their places.
template <typename T>
QList<Shared<T>> cloudOrdered(const QList<Shared<T>>& list, const QList<Shared<T>>& cloudOrder)
{
    QHash<const T*, qsizetype> placeOf;
    for (qsizetype i = 0; i < list.size(); ++i) {
        placeOf.insert(list.at(i).data(), i);
    }
    QList<qsizetype> places;
    QList<Shared<T>> items;
    QSet<const T*> seen;
    for (const Shared<T>& item : cloudOrder) {
        const auto place = placeOf.constFind(item.data());
        if (place != placeOf.cend() && !seen.contains(item.data())) {
            seen.insert(item.data());
            places << *place;
            items << item;
        }
    }
    std::sort(places.begin(), places.end());
    QList<Shared<T>> ordered = list;
    for (qsizetype i = 0; i < places.size(); ++i) {
        ordered[places.at(i)] = items.at(i);
    }
    return ordered;
}

// Whether the order of the volume's chapters changed here since the last exchange: a move
// or a new chapter makes a chapter's record newer here, a text written here does not.
bool orderChangedHere(const Shared<OneSubsection>& volume)
{
    QList<Shared<OneChapter>> chapters;
    volume->getCacheChapters(false);
    {
        ModelLocker locker(volume->getOneBook());
        chapters = volume->getCacheChapters(false);
    }
    return std::any_of(chapters.cbegin(), chapters.cend(), [](const Shared<OneChapter>& chapter) {
        const GvChapter row = chapter->row();
        return BookRow::newerSide(row.updatedAt(), row.yunUpdatedAt()).testFlag(CloudFlag::LocalNewer);
    });
}

// The volumes with their and their chapters' names cut to what a local name holds.
QList<UploadSub> withLocalNames(QList<UploadSub> cloudSubs)
{
    const auto tooLong = [](const QString& name) { return name.size() > BookManager::MAX_NAME_LENGTH; };
    for (UploadSub& cloudSub : cloudSubs) {
        if (tooLong(cloudSub.subName())) {
            cloudSub.setSubName(BookManager::cutName(cloudSub.subName()));
        }
        QList<UploadChap> cloudChaps = cloudSub.uploadChaps();
        if (std::none_of(cloudChaps.cbegin(), cloudChaps.cend(),
                         [&](const UploadChap& cloudChap) { return tooLong(cloudChap.chapName()); })) {
            continue;
        }
        for (UploadChap& cloudChap : cloudChaps) {
            cloudChap.setChapName(BookManager::cutName(cloudChap.chapName()));
        }
        cloudSub.setUploadChaps(cloudChaps);
    }
    return cloudSubs;
}

// The pull's merge of one cloud book into the local book; runs on a pool thread.
class BookMerge
{
public:
    BookMerge(const Shared<OneBook>& book, bool fullText)
        : book(book)
        , fullText(fullText)
        , historyLimit(CloudUtil::historyLimit())
        , rows(book)
        , failures(book)
    {
    }

    void run(const UploadBook& cloudBook, const CloudManager::SyncCompletion& completion);

private:
    enum class TextStep { None, Download, Conflict };
    // Fetched texts are stored together once this many wait, or the first waited this long.
    static constexpr int TEXTS_DUE = 200;
    static constexpr int TEXTS_DUE_MS = 1000;
    // New chapters are made in transactions of at most this long: long enough that their
    // commits cost little beside the work, short enough that the window's writes between
    // them wait well under a second.
    static constexpr int CHAPTERS_DUE_MS = 250;

    // The local counterparts of the cloud volumes (null where there is none and none could
    // be made), missing ones created after the last volume.
    QList<Shared<OneSubsection>> matchVolumes(const QList<UploadSub>& cloudSubs);
    void takeVolumeRecords(const QList<UploadSub>& cloudSubs, const QList<Shared<OneSubsection>>& locals);
    void applyVolumeOrder(const QList<Shared<OneSubsection>>& locals);
    // Every live chapter of the book with a cloud id, the outline's included, by cloud id.
    void hashChapters();
    // The chapters of every volume brought into it (made, or moved from another volume),
    // and the cloud order applied where the volume's own order is not newer.
    void mergeStructure(const QList<QList<UploadChap>>& cloudChaps, const QList<Shared<OneSubsection>>& locals);
    // The records and texts of the volume's chapters. False when the program began to
    // close or the job stopped.
    bool mergeChapters(const QList<UploadChap>& cloudChaps, const Shared<OneSubsection>& volume);
    void createChapters(const QList<QList<UploadChap>>& cloudChaps, const QList<Shared<OneSubsection>>& locals);
    void applyChapterOrder(const QList<UploadChap>& cloudChaps, const Shared<OneSubsection>& volume);
    void takeChapterRecord(const Shared<OneChapter>& chapter, const UploadChap& cloudChap);
    // generation receives the chapter's text generation the decision saw.
    TextStep decideText(const Shared<OneChapter>& chapter, const UploadChap& cloudChap, qint64* generation);
    // Fetches the cloud text and plans to store it over the text of that generation.
    void download(const Shared<OneChapter>& chapter, const UploadChap& cloudChap, qint64 generation);
    // Stores the planned texts in one transaction, each after keeping the text it replaces
    // as a history version, a chapter whose text was saved here since its generation
    // becoming a conflict, then writes the planned rows.
    void flush();
    bool isDue() const;

    QList<Shared<OneSubsection>> listedVolumes();
    // The volumes' chapter lists loaded anew from the file, after a failed batch of
    // structure edits left the objects ahead of it.
    void reloadChapters();

    const Shared<OneBook> book;
    const bool fullText;
    // The text rows a chapter keeps: a text the pull replaces becomes a history version.
    const int historyLimit;
    SyncRows rows;
    // Fetched cloud texts not stored yet; stored by flush().
    struct PlannedText {
        Shared<OneChapter> chapter;
        UploadChap cloudChap;
        QString text;
        qint64 generation = 0;
    };
    QList<PlannedText> texts;
    QElapsedTimer firstText;
    SyncJob::ChapterFailures failures;
    QHash<qint64, Shared<OneChapter>> chapterByCloudId;
    QList<ConflictItem> conflicts;
};

void BookMerge::run(const UploadBook& cloudBook, const CloudManager::SyncCompletion& completion)
{
    const auto finish = [&] {
        flush();
        completion(book, conflicts);
    };
    if (Utils::isExitApp()) {
        finish();
        return;
    }
    // Cleared once every cloud chapter was visited (and, filling the book, taken): a book
    // found marked was left half pulled.
    book->setPullUnfinished(true);
    const QList<UploadSub> cloudSubs = withLocalNames(cloudBook.uploadSubs());
    const QList<Shared<OneSubsection>> locals = matchVolumes(cloudSubs);
    takeVolumeRecords(cloudSubs, locals);
    applyVolumeOrder(locals);
    hashChapters();
    QList<QList<UploadChap>> cloudChaps;
    for (const UploadSub& cloudSub : cloudSubs) {
        cloudChaps << cloudSub.uploadChaps();
    }
    mergeStructure(cloudChaps, locals);
    for (qsizetype i = 0; i < cloudSubs.size(); ++i) {
        if (Utils::isExitApp()) {
            finish();
            return;
        }
        if (locals.at(i) && !mergeChapters(cloudChaps.at(i), locals.at(i))) {
            if (Utils::isExitApp()) {
                finish();
                return;
            }
            break; // stopped: the service cannot be reached
        }
    }
    flush();
    failures.finish();
    // A pull that fills the book (every text) completes it only with every chapter taken
    // that a later pull could still bring: a text no pull here can read holds nothing back.
    if (!failures.stopped() && !(fullText && failures.anyMayComeLater())) {
        book->setPullUnfinished(false);
    }
    book->getCacheSubs(true);
    try {
        TransUtil::transaction(book->getMaster().file, [this] { book->resetSubOrder(); });
    } catch (const QString& error) {
        qCritical() << "CloudManager::downloadBookChapters: resetSubOrder:" << error;
    }
    completion(book, conflicts);
    CloudManager::sendBookMsg(book, false, 0, QString(), QString());
}

QList<Shared<OneSubsection>> BookMerge::listedVolumes()
{
    book->getCacheSubs(false);
    ModelLocker locker(book);
    return book->getCacheSubs(false);
}

QList<Shared<OneSubsection>> BookMerge::matchVolumes(const QList<UploadSub>& cloudSubs)
{
    for (const UploadSub& cloudSub : cloudSubs) {
        const qint64 cloudId = cloudSub.subId();
        if (cloudId <= 0 && cloudId != SyncJob::OUTLINE_CLOUD_ID && cloudId != SyncJob::RELATE_CLOUD_ID) {
            SyncJob::appendErrorLine(
                book, QStringLiteral("● 拉取分卷【%1】失败，%2").arg(cloudSub.subName(), SyncJob::BAD_REPLY));
        }
    }
    QList<Shared<OneSubsection>> locals;
    // New volumes are made in one transaction; when that fails, the list is loaded anew
    // and they are made one by one.
    for (const bool batched : {true, false}) {
        QHash<qint64, Shared<OneSubsection>> byCloudId;
        for (const Shared<OneSubsection>& volume : listedVolumes()) {
            const qint64 cloudId = volume->row().yunId().toLongLong();
            if (cloudId > 0) {
                byCloudId.insert(cloudId, volume);
            }
        }
        locals.clear();
        QList<qsizetype> missing;
        for (qsizetype i = 0; i < cloudSubs.size(); ++i) {
            const qint64 cloudId = cloudSubs.at(i).subId();
            Shared<OneSubsection> local;
            if (cloudId == SyncJob::OUTLINE_CLOUD_ID) {
                local = book->getOutlineSub();
            } else if (cloudId == SyncJob::RELATE_CLOUD_ID) {
                local = book->getRelateSub();
            } else if (cloudId > 0) {
                local = byCloudId.value(cloudId);
                if (!local) {
                    missing << i;
                }
            }
            locals << local;
        }
        const auto create = [&] {
            for (const qsizetype i : std::as_const(missing)) {
                const UploadSub& cloudSub = cloudSubs.at(i);
                const qsizetype count = listedVolumes().size();
                locals[i] = book->insertSubsectionToNext(count - 1, cloudSub.subName(), cloudSub.subId(),
                                                         cloudSub.updatedAt());
                if (!locals.at(i) && batched) {
                    throw QStringLiteral("创建分卷失败");
                }
                if (!locals.at(i)) {
                    // Its chapters stay missing, for a later pull to bring.
                    failures.failed(QStringLiteral("● 创建本地分卷【%1】失败.").arg(cloudSub.subName()), QString());
                }
            }
        };
        if (!batched || missing.isEmpty()) {
            create();
            return locals;
        }
        try {
            TransUtil::transaction(book->getMaster().file, create);
            return locals;
        } catch (const QString& error) {
            qCritical() << "CloudManager::downloadBookChapters: new volumes:" << error;
            book->getSubs();
        }
    }
    return locals;
}

void BookMerge::takeVolumeRecords(const QList<UploadSub>& cloudSubs, const QList<Shared<OneSubsection>>& locals)
{
    for (qsizetype i = 0; i < cloudSubs.size(); ++i) {
        const Shared<OneSubsection>& local = locals.at(i);
        if (!local) {
            continue;
        }
        const UploadSub& cloudSub = cloudSubs.at(i);
        const QDateTime cloudTime = cloudSub.updatedAt();
        const bool newer = BookRow::earlier(local->row().updatedAt(), cloudTime);
        // The names the upload gives the two special volumes are markers, not names.
        const QString name = cloudSub.subName();
        const bool marker = (cloudSub.subId() == SyncJob::RELATE_CLOUD_ID && name == SyncJob::RELATE_CLOUD_NAME)
                            || (cloudSub.subId() == SyncJob::OUTLINE_CLOUD_ID && name == SyncJob::OUTLINE_CLOUD_NAME);
        rows.change(local, [=](GvSub& sub) {
            if (newer) {
                if (!marker) {
                    sub.setName(name);
                }
                sub.setUpdatedAt(cloudTime);
            }
            sub.setYunUpdatedAt(cloudTime);
        });
    }
    rows.flush();
}

void BookMerge::applyVolumeOrder(const QList<Shared<OneSubsection>>& locals)
{
    // Something local is newer: the local order stands.
    if (book->getCloudStatus(true).testFlag(CloudFlag::LocalNewer)) {
        return;
    }
    QList<Shared<OneSubsection>> normal;
    for (const Shared<OneSubsection>& local : locals) {
        if (local && local->row().subType().toLongLong() == 0) {
            normal << local;
        }
    }
    const QList<Shared<OneSubsection>> ordered = cloudOrdered(listedVolumes(), normal);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const QVariant next = i + 1 < ordered.size() ? ordered.at(i + 1)->row().id() : QVariant(-1);
        if (!BookRow::sameNumber(ordered.at(i)->row().subNext(), next)) {
            rows.change(ordered.at(i), [next](GvSub& sub) { sub.setSubNext(next); });
        }
    }
    rows.flush();
    book->getCacheSubs(true);
}

void BookMerge::hashChapters()
{
    chapterByCloudId.clear();
    QList<Shared<OneSubsection>> volumes = listedVolumes();
    if (const Shared<OneSubsection> outline = book->getOutlineSub()) {
        volumes << outline;
    }
    for (const Shared<OneSubsection>& volume : std::as_const(volumes)) {
        volume->getCacheChapters(false);
        ModelLocker locker(book);
        for (const Shared<OneChapter>& chapter : volume->getCacheChapters(false)) {
            const qint64 cloudId = chapter->yunId().toLongLong();
            if (cloudId > 0) {
                chapterByCloudId.insert(cloudId, chapter);
            }
        }
    }
}

void BookMerge::reloadChapters()
{
    QList<Shared<OneSubsection>> volumes = listedVolumes();
    if (const Shared<OneSubsection> outline = book->getOutlineSub()) {
        volumes << outline;
    }
    for (const Shared<OneSubsection>& volume : std::as_const(volumes)) {
        volume->getChapters();
    }
    hashChapters();
}

void BookMerge::mergeStructure(const QList<QList<UploadChap>>& cloudChaps, const QList<Shared<OneSubsection>>& locals)
{
    rows.flush();
    QList<bool> localOrder;
    for (qsizetype i = 0; i < locals.size(); ++i) {
        localOrder << (locals.at(i) && !cloudChaps.at(i).isEmpty() && orderChangedHere(locals.at(i)));
    }
    createChapters(cloudChaps, locals);
    for (qsizetype i = 0; i < locals.size(); ++i) {
        if (locals.at(i) && !cloudChaps.at(i).isEmpty() && !localOrder.at(i)) {
            applyChapterOrder(cloudChaps.at(i), locals.at(i));
        }
    }
    rows.flush();
    for (qsizetype i = 0; i < locals.size(); ++i) {
        if (locals.at(i) && !cloudChaps.at(i).isEmpty()) {
            locals.at(i)->getCacheChapters(true);
        }
    }
}

bool BookMerge::mergeChapters(const QList<UploadChap>& cloudChaps, const Shared<OneSubsection>& volume)
{
    const QString volumeName = volume->row().name();
    const qsizetype n = cloudChaps.size();
    for (qsizetype j = 0; j < n; ++j) {
        if (Utils::isExitApp() || failures.stopped()) {
            return false;
        }
        const UploadChap& cloudChap = cloudChaps.at(j);
        CloudManager::sendBookMsg(book, true, float(j) / float(n),
                                  QStringLiteral("【%1】%2").arg(volumeName, cloudChap.chapName()), QString());
        if (cloudChap.chapId() <= 0) {
            failures.failed(QStringLiteral("● 拉取章节【%1】失败，%2").arg(cloudChap.chapName(), SyncJob::BAD_REPLY),
                            SyncJob::BAD_REPLY);
            continue;
        }
        const Shared<OneChapter> chapter = chapterByCloudId.value(cloudChap.chapId());
        if (!chapter) {
            continue; // it could not be made; the line is written
        }
        takeChapterRecord(chapter, cloudChap);
        qint64 generation = 0;
        switch (decideText(chapter, cloudChap, &generation)) {
        case TextStep::Conflict:
            conflicts << ConflictItem{chapter, cloudChap};
            break;
        case TextStep::Download:
            download(chapter, cloudChap, generation);
            break;
        case TextStep::None:
            break;
        }
        if (isDue()) {
            flush();
        }
    }
    return true;
}

void BookMerge::createChapters(const QList<QList<UploadChap>>& cloudChapsOf, const QList<Shared<OneSubsection>>& locals)
{
    // Every cloud chapter with the local volume it belongs in, in volume order.
    QList<QPair<UploadChap, Shared<OneSubsection>>> due;
    for (qsizetype i = 0; i < locals.size(); ++i) {
        for (const UploadChap& cloudChap : locals.at(i) ? cloudChapsOf.at(i) : QList<UploadChap>()) {
            due.append({cloudChap, locals.at(i)});
        }
    }
    // Moving a chapter stamps it; its record time is given back after the move, so the
    // chapter's record is decided as it was.
    struct Moved {
        Shared<OneChapter> chapter;
        QDateTime updatedAt;
    };
    // Brings one cloud chapter into the volume: moved there, made there, or left as it is.
    // In a batch a failure throws; alone it is counted among the pull's failures.
    const auto bring = [this](const UploadChap& cloudChap, const Shared<OneSubsection>& volume, bool batched,
                              QList<Moved>& moved) {
        const qint64 cloudId = cloudChap.chapId();
        if (cloudId <= 0 || Utils::isExitApp()) {
            return;
        }
        const Shared<OneChapter> found = chapterByCloudId.value(cloudId);
        if (found) {
            const Shared<OneSubsection> source = found->getOneSubsection();
            const GvChapter before = found->row();
            if (!source || source == volume || !BookRow::earlier(before.updatedAt(), cloudChap.updatedAt())) {
                return;
            }
            qsizetype from = -1;
            qsizetype to = 0;
            {
                ModelLocker locker(book);
                from = source->getCacheChapters(false).indexOf(found);
                to = volume->getCacheChapters(false).size();
            }
            if (source->moveChapterToSub(int(from), volume, int(to))) {
                moved.append({found, before.updatedAt()});
            } else if (batched) {
                throw QStringLiteral("移动章节失败");
            }
            return;
        }
        qsizetype count = 0;
        {
            ModelLocker locker(book);
            count = volume->getCacheChapters(false).size();
        }
        const Shared<OneChapter> created = volume->insertChapterToNext(
            count - 1, cloudChap.chapName(), cloudId, QString(), cloudChap.updatedAt(), cloudChap.textUpdatedAt());
        if (created) {
            chapterByCloudId.insert(cloudId, created);
        } else if (batched) {
            throw QStringLiteral("创建章节失败");
        } else {
            // Missing here, for a later pull to bring.
            failures.failed(QStringLiteral("● 创建本地章节【%1】失败").arg(cloudChap.chapName()), QString());
        }
    };
    // In transactions of at most CHAPTERS_DUE_MS each, the writes of the book that waited
    // meanwhile (the window's) going between them, so that none waits long behind them;
    // when one fails, the lists are loaded anew and the chapters it took on are brought one
    // by one.
    for (qsizetype start = 0; start < due.size();) {
        qsizetype end = start; // past the last chapter the transaction took on
        QList<Moved> moved;
        try {
            TransUtil::transaction(book->getMaster().file, [&] {
                QElapsedTimer clock;
                clock.start();
                while (end < due.size() && (end == start || clock.elapsed() < CHAPTERS_DUE_MS)) {
                    ++end;
                    bring(due.at(end - 1).first, due.at(end - 1).second, true, moved);
                }
            });
        } catch (const QString& error) {
            qCritical() << "CloudManager::downloadBookChapters: new chapters:" << error;
            reloadChapters();
            moved.clear();
            end = qMax(end, start + 1); // refused at its begin: one chapter at least
            for (qsizetype i = start; i < end; ++i) {
                bring(due.at(i).first, due.at(i).second, false, moved);
            }
        }
        for (const Moved& item : std::as_const(moved)) {
            const QDateTime updatedAt = item.updatedAt;
            rows.change(item.chapter, [updatedAt](GvChapter& row) { row.setUpdatedAt(updatedAt); });
        }
        start = end;
        TransUtil::giveWay(book->getMaster().file);
    }
}

void BookMerge::applyChapterOrder(const QList<UploadChap>& cloudChaps, const Shared<OneSubsection>& volume)
{
    QList<Shared<OneChapter>> cloudOrder;
    for (const UploadChap& cloudChap : cloudChaps) {
        if (const Shared<OneChapter> chapter = chapterByCloudId.value(cloudChap.chapId())) {
            cloudOrder << chapter;
        }
    }
    QList<Shared<OneChapter>> list;
    {
        ModelLocker locker(book);
        list = volume->getCacheChapters(false);
    }
    const QList<Shared<OneChapter>> ordered = cloudOrdered(list, cloudOrder);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const QVariant next = i + 1 < ordered.size() ? ordered.at(i + 1)->row().id() : QVariant(-1);
        if (!BookRow::sameNumber(ordered.at(i)->row().nextId(), next)) {
            rows.change(ordered.at(i), [next](GvChapter& row) { row.setNextId(next); });
        }
    }
}

void BookMerge::takeChapterRecord(const Shared<OneChapter>& chapter, const UploadChap& cloudChap)
{
    const QDateTime cloudTime = cloudChap.updatedAt();
    if (!BookRow::earlier(chapter->row().updatedAt(), cloudTime)) {
        return;
    }
    // The chapter already stands in its cloud volume (a chapter moved in the cloud was
    // moved above); the row is written once, with the cloud's record time.
    const QString name = BookManager::fixFilename(cloudChap.chapName());
    const int selection = cloudChap.selection();
    rows.change(chapter, [=](GvChapter& row) {
        row.setName(name);
        row.setUpdatedAt(cloudTime);
        row.setYunUpdatedAt(cloudTime);
        row.setSelection(selection);
    });
}

BookMerge::TextStep BookMerge::decideText(const Shared<OneChapter>& chapter, const UploadChap& cloudChap,
                                          qint64* generation)
{
    // Read before the row: a text stored after this read is never overwritten.
    *generation = chapter->textGeneration();
    const GvChapter local = chapter->row();
    const QDateTime cloudTime = cloudChap.textUpdatedAt();
    const QString cloudMd5 = cloudChap.md5();
    const int selection = cloudChap.selection();
    const qint64 count = cloudChap.chapLength();

    // The cloud record holds no text (its upload was refused or cut short): there is
    // nothing to take, and a text written here stays for the push to send.
    if (SyncJob::hasNoCloudText(cloudMd5, cloudTime)) {
        return TextStep::None;
    }

    // Never written here: the cloud's record of it, and its text when the whole book is
    // pulled. The cloud's checksum is recorded only with the text it stands for: a text
    // written into the empty chapter later must meet the cloud's as a conflict, never pass
    // as the newer text over one this computer never held.
    if (!local.textUpdatedAt().isValid()) {
        rows.change(chapter, [=](GvChapter& row) {
            row.setSelection(selection);
            row.setCount(count);
            row.setYunTextUpdatedAt(cloudTime);
            row.setYunMd5(QStringLiteral(""));
        });
        return fullText ? TextStep::Download : TextStep::None;
    }
    // The same text on both sides: in sync.
    if (local.md5() == cloudMd5) {
        rows.change(chapter, [=](GvChapter& row) {
            row.setSelection(selection);
            row.setCount(count);
            row.setTextUpdatedAt(cloudTime);
            row.setYunTextUpdatedAt(cloudTime);
            row.setYunMd5(cloudMd5);
        });
        return TextStep::None;
    }
    const bool localChanged = SyncJob::textChangedHere(local);
    const bool cloudChanged = BookRow::earlier(local.yunTextUpdatedAt(), cloudTime) || cloudMd5 != local.yunMd5();
    // The local text is what was last synced: the cloud's replaces it.
    if (!localChanged) {
        return TextStep::Download;
    }
    // Written here since the last sync, and changed in the cloud too: nothing is written.
    if (cloudChanged) {
        return TextStep::Conflict;
    }
    // Only the local text is newer: the push sends it.
    rows.change(chapter, [=](GvChapter& row) {
        row.setYunTextUpdatedAt(cloudTime);
        row.setYunMd5(cloudMd5);
    });
    return TextStep::None;
}

void BookMerge::download(const Shared<OneChapter>& chapter, const UploadChap& cloudChap, qint64 generation)
{
    using TextFetch = CloudManager::TextFetch;
    ThreadWait wait(1);
    TextFetch result = TextFetch::NotHad;
    QString text;
    QString message;
    CloudManager::downloadUserChapText(cloudChap, [&](TextFetch fetched, const QString& decoded, const QString& reason) {
        result = fetched;
        text = decoded;
        message = reason;
        wait.down();
    });
    wait.wait();
    if (result == TextFetch::Decoded) {
        failures.reached();
        if (texts.isEmpty()) {
            firstText.start();
        }
        texts.append({chapter, cloudChap, text, generation});
    } else {
        failures.failed(QStringLiteral("● 拉取章节【%1】失败，%2").arg(cloudChap.chapName(), message), message,
                        result == TextFetch::Unreadable);
    }
    SyncJob::pauseAfterChapter();
}

bool BookMerge::isDue() const
{
    return rows.isDue() || texts.size() >= TEXTS_DUE || (!texts.isEmpty() && firstText.elapsed() >= TEXTS_DUE_MS);
}

void BookMerge::flush()
{
    if (texts.isEmpty()) {
        rows.flush();
        return;
    }
    // One commit for the batch. The transaction holds the file's writer lock, so no save
    // comes between a chapter's generation check and its store.
    QList<OneChapter::TextStore> results;
    try {
        TransUtil::transaction(book->getMaster().file, [&] {
            results.clear();
            for (const PlannedText& planned : std::as_const(texts)) {
                if (planned.chapter->textGeneration() != planned.generation) {
                    results << OneChapter::TextStore::Superseded;
                    continue;
                }
                // Nothing the author had is lost: a text the cloud's replaces is kept.
                QString error;
                if (!planned.chapter->keepReplacedText(planned.text, historyLimit, &error)) {
                    throw QStringLiteral("保存历史版本失败，%1").arg(error);
                }
                if (planned.chapter->storeText(planned.text, planned.cloudChap.chapLength(),
                                               planned.cloudChap.textUpdatedAt(), planned.generation, &error)
                    != OneChapter::TextStore::Stored) {
                    throw error;
                }
                results << OneChapter::TextStore::Stored;
            }
        });
    } catch (const QString& error) {
        qCritical() << "CloudManager::downloadBookChapters: texts:" << error;
        results = QList<OneChapter::TextStore>(texts.size(), OneChapter::TextStore::Failed);
        // The chapters took the texts before the commit failed: they are read anew.
        reloadChapters();
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const PlannedText& planned = texts.at(i);
        switch (results.at(i)) {
        case OneChapter::TextStore::Stored: {
            Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(planned.chapter.data());
            const QDateTime cloudTime = planned.cloudChap.textUpdatedAt();
            const QString cloudMd5 = planned.cloudChap.md5();
            rows.change(planned.chapter, [=](GvChapter& row) {
                row.setYunTextUpdatedAt(cloudTime);
                row.setYunMd5(cloudMd5);
            });
            break;
        }
        case OneChapter::TextStore::Superseded:
            // Saved here while the text was on its way: both sides changed.
            conflicts << ConflictItem{planned.chapter, planned.cloudChap};
            break;
        case OneChapter::TextStore::Failed:
            failures.failed(QStringLiteral("● 拉取章节【%1】失败，写入章节失败").arg(planned.cloudChap.chapName()),
                            QString());
            break;
        }
    }
    texts.clear();
    rows.flush();
}

// Whether the cloud copy is plainly another book: the book holds records the cloud gave
// ids to, the copy holds records too, and not one of their ids is shared (the related
// material and the outline keep the same ids in every book and do not count). Merging
// such a copy would mix two books.
bool isAnotherBook(const Shared<OneBook>& book, const UploadBook& cloudBook)
{
    QSet<qint64> cloudIds;
    for (const UploadSub& volume : cloudBook.uploadSubs()) {
        if (volume.subId() > 0) {
            cloudIds.insert(volume.subId());
        }
        for (const UploadChap& chapter : volume.uploadChaps()) {
            if (chapter.chapId() > 0) {
                cloudIds.insert(chapter.chapId());
            }
        }
    }
    if (cloudIds.isEmpty()) {
        return false;
    }
    bool known = false;
    bool shared = false;
    try {
        QSqlQuery query = book->getMaster().execSql(
            QStringLiteral("select yunId from GvSub where yunId > 0 union all select yunId from GvChapter where yunId > 0"));
        while (!shared && query.next()) {
            known = true;
            shared = cloudIds.contains(query.value(0).toLongLong());
        }
    } catch (const QString& error) {
        qCritical() << "CloudManager::syncCloudBook: cloud ids:" << error;
    }
    return known && !shared;
}

// The book takes the cloud's details when they are newer; GUI thread.
void takeBookDetails(const Shared<OneBook>& book, const UploadBook& cloudBook)
{
    const QDateTime cloudTime = cloudBook.updatedAt();
    if (!BookRow::earlier(book->getUpdatedAt(), cloudTime)) {
        return;
    }
    try {
        TransUtil::transaction(book->getMaster().file, [&] {
            book->setBookName(BookManager::cutName(cloudBook.bookName()));
            book->setProgress(cloudBook.progress());
            book->setBookGroup(cloudBook.group());
            book->setImageUrl(cloudBook.bookImg());
            book->setUpdatedAt(cloudTime);
            book->setYunUpdatedAt(cloudTime);
            book->setIntroduction(cloudBook.introduction());
        });
    } catch (const QString& error) {
        qCritical() << "CloudManager::syncCloudBook: book details:" << error;
    }
}

// The volumes and chapters of a cloud book, counted without reading them into records.
qint64 recordCount(const UploadBook& cloudBook)
{
    const QJsonArray volumes = cloudBook.get(QStringLiteral("uploadSubs")).toArray();
    qint64 count = volumes.size();
    for (const QJsonValue& volume : volumes) {
        count += volume.toObject().value(QLatin1String("uploadChaps")).toArray().size();
    }
    return count;
}

// The job of syncCloudBook.
void runSync(const Shared<OneBook>& book, bool pull, bool push, bool fullText,
             const CloudManager::SyncCompletion& completion)
{
    book->updateItemData([](BookItemData& data) { data.errorText = QStringLiteral(""); });
    QList<ConflictItem> conflicts;
    // Records an unanswered push may have made are taken over first, so neither this pull
    // nor the next push makes them a second time.
    QString unreached;
    if (!LostPush::adopt(book, &unreached)) {
        CloudManager::sendBookMsg(book, false, 0, QString(), unreached);
        if (completion) {
            completion(book, conflicts);
        }
        return;
    }
    if (pull) {
        const qint64 cloudId = book->getYunId();
        if (cloudId <= 0) {
            CloudManager::sendBookMsg(book, false, 0, QString(), QStringLiteral("当前书籍未上传书籍"));
            if (completion) {
                completion(book, conflicts);
            }
            return;
        }
        SyncJob::setTitle(book, PULL_TITLE);
        CloudManager::sendBookMsg(book, true, 0, FETCHING, QString());
        ThreadWait wait(1);
        CloudUtil::getCloudBook(cloudId, [&](const UploadBook& cloudBook, bool ok, const QString& message) {
            if (!ok || cloudBook.bookId() != cloudId || !cloudBook.get(QStringLiteral("uploadSubs")).isArray()) {
                CloudManager::sendBookMsg(book, false, 0, QString(), ok ? SyncJob::BAD_REPLY : message);
                wait.down();
                return;
            }
            if (recordCount(cloudBook) > AppConfig::syncMaxChapters()) {
                CloudManager::sendBookMsg(
                    book, false, 0, QString(),
                    QStringLiteral("云端书籍超过%1个分卷和章节，无法拉取").arg(AppConfig::syncMaxChapters()));
                wait.down();
                return;
            }
            if (isAnotherBook(book, cloudBook)) {
                CloudManager::sendBookMsg(book, false, 0, QString(), ANOTHER_BOOK);
                wait.down();
                return;
            }
            takeBookDetails(book, cloudBook);
            CloudManager::downloadBookChapters(book, cloudBook, fullText,
                                               [&](const Shared<OneBook>&, const QList<ConflictItem>& found) {
                                                   conflicts += found;
                                                   wait.down();
                                               });
        });
        wait.wait();
    }
    if (push && !Utils::isExitApp() && SyncJob::errorText(book).isEmpty()) {
        SyncJob::setTitle(book, PUSH_TITLE);
        CloudManager::sendBookMsg(book, true, 0, FETCHING, QString());
        ThreadWait wait(1);
        CloudManager::uploadCloudBook(book, [&wait](const Shared<OneBook>&) { wait.down(); });
        wait.wait();
    }
    if (completion) {
        completion(book, conflicts);
    }
}

} // namespace

void CloudManager::syncCloudBook(const QSharedPointer<OneBook>& book, bool pull, bool push, bool fullText,
                                 const SyncCompletion& completion)
{
    if (Utils::isExitApp() || !book) {
        if (completion) {
            completion(book, {});
        }
        return;
    }
    // Busy before the call returns, so a second request for the book is refused at once.
    sendBookMsgStart(book, pull ? PULL_TITLE : PUSH_TITLE, FETCHING);
    const auto sync = [=, work = BookWork(book)] { runSync(book, pull, push, fullText, completion); };
    LambdaThread::startVoid(sync, nullptr, nullptr);
}

void CloudManager::downloadBookChapters(const QSharedPointer<OneBook>& book, const UploadBook& cloudBook,
                                        bool fullText, const SyncCompletion& completion)
{
    // A book left half pulled (made for its cloud book and cut before its pull completed)
    // takes every cloud text it lacks, whoever asks for the pull.
    const auto merge = [=, work = BookWork(book)] {
        BookMerge(book, fullText || book->isPullUnfinished()).run(cloudBook, completion);
    };
    LambdaThread::startVoid(merge, nullptr, nullptr);
}

bool CloudManager::decodeCloudText(const QString& encoded, QString* text, QString* error)
{
    *text = QStringLiteral("");
    if (!encoded.isEmpty()) {
        const QByteArray bytes = decryptText(encoded);
        if (bytes.isNull()) {
            *error = QStringLiteral("解密数据失败");
            return false;
        }
        *text = QString::fromUtf8(bytes);
    }
    // Stored, it would be cut short; nothing is stored rather than a part.
    if (text->size() > OneChapter::MAX_CHAPTER_LENGTH) {
        *error = QStringLiteral("章节超过%1字").arg(OneChapter::MAX_CHAPTER_LENGTH);
        return false;
    }
    return true;
}

void CloudManager::downloadUserChapText(const UploadChap& cloudChap, const TextCompletion& completion)
{
    if (Utils::isExitApp()) {
        completion(TextFetch::NotHad, QString(), QStringLiteral("程序退出"));
        return;
    }
    CloudUtil::getCloudChapterText(cloudChap.chapId(), [completion](const QString& encoded, bool ok,
                                                                    const QString& message) {
        QString text;
        QString error;
        if (!ok) {
            completion(TextFetch::NotHad, text, message);
        } else if (!decodeCloudText(encoded, &text, &error)) {
            completion(TextFetch::Unreadable, text, error);
        } else {
            completion(TextFetch::Decoded, text, message);
        }
    });
}
