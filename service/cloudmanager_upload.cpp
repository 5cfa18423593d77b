// The push: the book's structure, the cloud ids written back, then the texts the service
// asks for.
#include "service/cloudmanager.h"

#include "core/encryptutil.h"
#include "core/lambdathread.h"
#include "core/threadwait.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "service/httpclient.h"
#include "service/lostpush.h"
#include "service/syncjob.h"
#include "store/transutil.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSet>

using SyncJob::SyncRows;

namespace {

// The MD5 the book model keeps for a stored text blob: empty for an empty blob.
QString blobMd5(const QByteArray& blob)
{
    return blob.isEmpty() ? QStringLiteral("") : EncryptUtil::md5(blob);
}

// Whether the chapter's stored text is read and empty.
bool isEmptyText(const QSharedPointer<OneChapter>& chapter)
{
    bool read = false;
    return chapter->getTextBytes(&read).isEmpty() && read;
}

// The text time a chapter record carries: the local one, else the cloud's.
QDateTime textTimeOf(const GvChapter& row)
{
    return row.textUpdatedAt().isValid() ? row.textUpdatedAt() : row.yunTextUpdatedAt();
}

// The records of the volume's chapters, in list order. A chapter without an md5 (an
// outline entry, or a chapter moved to another volume in a book file from before) first
// gets the one of its stored text (planned into rows).
QList<UploadChap> chapterRecords(const QSharedPointer<OneSubsection>& volume, qint64 subId, SyncRows& rows)
{
    QList<QSharedPointer<OneChapter>> chapters;
    volume->getCacheChapters(false);
    {
        ModelLocker locker(volume->getOneBook());
        chapters = volume->getCacheChapters(false);
    }
    QList<UploadChap> records;
    for (const QSharedPointer<OneChapter>& chapter : std::as_const(chapters)) {
        const GvChapter row = chapter->row();
        QString md5 = row.md5();
        if (md5.isEmpty()) {
            md5 = blobMd5(chapter->getTextBytes());
            if (!md5.isEmpty()) {
                rows.change(chapter, [md5](GvChapter& changed) { changed.setMd5(md5); });
            }
        }
        UploadChap record;
        record.setChapId(qMax<qint64>(0, row.yunId().toLongLong()));
        record.setSubId(subId);
        record.setChapName(row.name());
        record.setChapLength(row.count().toLongLong());
        record.setMd5(md5);
        record.setPosition(row.id().toLongLong());
        record.setSelection(row.selection().toInt());
        record.setUpdatedAt(row.updatedAt());
        record.setTextUpdatedAt(textTimeOf(row));
        records << record;
    }
    return records;
}

UploadSub volumeRecord(const GvSub& row, qint64 subId, const QString& name, const QList<UploadChap>& chapters)
{
    UploadSub record;
    record.setSubId(subId);
    record.setSubName(name);
    record.setPosition(row.id().toLongLong());
    record.setUpdatedAt(row.updatedAt());
    record.setUploadChaps(chapters);
    return record;
}

// The structure upload: the book's details, its volumes in list order (the related
// material and the outline, last, only with chapters) and their chapters, no texts.
UploadBook uploadRecord(const QSharedPointer<OneBook>& book)
{
    UploadBook record;
    record.setBookId(qMax<qint64>(0, book->getYunId()));
    record.setBookName(book->getBookName());
    record.setProgress(book->getProgress());
    record.setGroup(book->getBookGroup());
    record.setIntroduction(book->getIntroduction());
    record.setUpdateAt(book->getUpdatedAt());

    SyncRows rows(book);
    QList<UploadSub> volumes;
    book->getCacheSubs(false);
    QList<QSharedPointer<OneSubsection>> listed;
    {
        ModelLocker locker(book);
        listed = book->getCacheSubs(false);
    }
    for (const QSharedPointer<OneSubsection>& volume : std::as_const(listed)) {
        const GvSub row = volume->row();
        if (row.subType().toLongLong() == 1) {
            const QList<UploadChap> chapters = chapterRecords(volume, SyncJob::RELATE_CLOUD_ID, rows);
            if (!chapters.isEmpty()) {
                volumes << volumeRecord(row, SyncJob::RELATE_CLOUD_ID, SyncJob::RELATE_CLOUD_NAME, chapters);
            }
            continue;
        }
        const qint64 subId = qMax<qint64>(0, row.yunId().toLongLong());
        volumes << volumeRecord(row, subId, row.name(), chapterRecords(volume, subId, rows));
    }
    if (const QSharedPointer<OneSubsection> outline = book->getOutlineSub()) {
        const QList<UploadChap> chapters = chapterRecords(outline, SyncJob::OUTLINE_CLOUD_ID, rows);
        if (!chapters.isEmpty()) {
            volumes << volumeRecord(outline->row(), SyncJob::OUTLINE_CLOUD_ID, SyncJob::OUTLINE_CLOUD_NAME, chapters);
        }
    }
    record.setUploadSubs(volumes);
    return record;
}

// The book takes what the service stored of its details, its cloud id first, and the push
// is marked answered with the ids the answer gave, all in one transaction: a new book's
// cloud id is never in the file while the push is forgotten, nor in memory before it is in
// the file. Empty on success, else the reason; then nothing of it is kept. GUI thread.
QString takeCloudDetails(const QSharedPointer<OneBook>& book, const UploadBook& reply)
{
    try {
        TransUtil::transaction(book->getMaster().file, [&] {
            // The first write that fails ends the transaction: after a full disk SQLite may
            // have rolled it back already, and later writes would go to the file on their own.
            QString error;
            const auto stored = [&error](bool done) {
                if (!done) {
                    throw error;
                }
            };
            stored(book->setYunId(reply.bookId(), &error));
            stored(book->setBookName(reply.bookName(), &error));
            stored(book->setProgress(reply.progress(), &error));
            stored(book->setBookGroup(reply.group(), &error));
            stored(book->setImageUrl(reply.bookImg(), &error));
            stored(book->setUpdatedAt(reply.updatedAt(), &error));
            stored(book->setYunUpdatedAt(reply.updatedAt(), &error));
            LostPush::answered(book, reply);
        });
    } catch (const QString& error) {
        qCritical() << "CloudManager::uploadCloudBook: book details:" << error;
        return error;
    }
    return QString();
}

// Error lines for the volumes and chapters sent that the reply leaves without a cloud id.
void reportUnanswered(const QSharedPointer<OneBook>& book, const UploadBook& sent, const UploadBook& reply)
{
    QSet<qint64> volumes;
    QSet<qint64> chapters;
    for (const UploadSub& sub : reply.uploadSubs()) {
        if (sub.subId() != 0) {
            volumes.insert(sub.position());
        }
        for (const UploadChap& chap : sub.uploadChaps()) {
            if (chap.chapId() > 0) {
                chapters.insert(chap.position());
            }
        }
    }
    SyncJob::ChapterFailures failures(book);
    for (const UploadSub& sub : sent.uploadSubs()) {
        if (!volumes.contains(sub.position())) {
            failures.failed(QStringLiteral("● 上传分卷【%1】未收到云端唯一标识").arg(sub.subName()), QString());
        }
        for (const UploadChap& chap : sub.uploadChaps()) {
            if (!chapters.contains(chap.position())) {
                failures.failed(QStringLiteral("● 上传章节【%1】未收到云端唯一标识").arg(chap.chapName()), QString());
            }
        }
    }
    failures.finish();
}

// Pass 1: the cloud ids of the reply written back; a record that matches nothing adds an
// error line.
void writeCloudIds(const QSharedPointer<OneBook>& book, const QList<UploadSub>& subs, SyncRows& rows)
{
    SyncJob::ChapterFailures failures(book);
    for (const UploadSub& sub : subs) {
        if (Utils::isExitApp()) {
            return;
        }
        const QSharedPointer<OneSubsection> volume = book->findSubById(sub.position());
        if (!volume) {
            failures.failed(QStringLiteral("● 上传分卷【%1】回传唯一标识【ID=%2】错误").arg(sub.subName()).arg(sub.position()),
                            QString());
        } else if (sub.subId() != 0) {
            const qint64 subId = sub.subId();
            const QDateTime updatedAt = sub.updatedAt();
            rows.change(volume, [subId, updatedAt](GvSub& row) {
                row.setYunId(subId);
                row.setYunUpdatedAt(updatedAt);
            });
        }
        const QList<UploadChap> chaps = sub.uploadChaps();
        for (qsizetype k = 0; k < chaps.size(); ++k) {
            if (Utils::isExitApp()) {
                return;
            }
            const UploadChap& chap = chaps.at(k);
            CloudManager::sendBookMsg(book, true, float(k + 1) / float(chaps.size()),
                                      QStringLiteral("同步章节信息..."), QString());
            const QSharedPointer<OneChapter> chapter = volume ? volume->findChapterById(chap.position()) : nullptr;
            if (!chapter) {
                failures.failed(
                    QStringLiteral("● 上传章节【%1】回传唯一标识【ID=%2】错误").arg(chap.chapName()).arg(chap.position()),
                    QString());
                continue;
            }
            if (chap.chapId() <= 0) {
                continue; // reported as unanswered
            }
            const qint64 chapId = chap.chapId();
            const bool wanted = chap.canUpload();
            const QDateTime updatedAt = chap.updatedAt();
            const GvChapter local = chapter->row();
            // The cloud already holds this text (its upload's reply may have been lost):
            // it is recorded as synced, as a pull would. An empty text here is what a cloud
            // record without text holds too (a lost push made the record, taken over since):
            // its text time here stands for both, as after the empty text's upload.
            const QString cloudMd5 = chap.md5();
            const bool cloudEmpty = SyncJob::hasNoCloudText(cloudMd5, chap.textUpdatedAt());
            const bool bothEmpty = !wanted && cloudEmpty && local.md5().isEmpty() && local.textUpdatedAt().isValid()
                                   && isEmptyText(chapter);
            const bool cloudHasIt = bothEmpty || (!wanted && !cloudEmpty && local.md5() == cloudMd5);
            const QDateTime textUpdatedAt = bothEmpty ? local.textUpdatedAt() : chap.textUpdatedAt();
            rows.change(chapter, [=](GvChapter& row) {
                row.setYunId(chapId);
                if (!wanted) {
                    row.setYunUpdatedAt(updatedAt);
                    row.setYunTextUpdatedAt(textUpdatedAt);
                }
                if (cloudHasIt) {
                    row.setYunMd5(cloudMd5);
                }
            });
            if (rows.isDue()) {
                rows.flush();
            }
        }
    }
    failures.finish();
}

// Whether the cloud text is still the one this device last synced (or already this
// device's text, or no text at all): only then may the local text replace it. Otherwise
// another device uploaded since, and the next pull shows the conflict.
bool cloudUnmoved(const UploadChap& chap, const GvChapter& local)
{
    const QString cloudMd5 = chap.md5();
    return cloudMd5 == local.yunMd5() || cloudMd5 == local.md5()
           || SyncJob::hasNoCloudText(cloudMd5, chap.textUpdatedAt());
}

// Pass 2: the texts the service asked for, one at a time. False when the program began to
// close.
bool uploadTexts(const QSharedPointer<OneBook>& book, const QList<UploadSub>& subs, SyncRows& rows)
{
    SyncJob::ChapterFailures failures(book);
    // Chapters changed here whose text the service did not ask for.
    int declined = 0;
    const auto finish = [&] {
        failures.finish();
        if (declined > 0) {
            SyncJob::appendErrorLine(book, QStringLiteral("● 服务器未接收%1章的内容，这些章节未上传").arg(declined));
        }
    };
    for (const UploadSub& sub : subs) {
        const QSharedPointer<OneSubsection> volume = book->findSubById(sub.position());
        const QList<UploadChap> chaps = sub.uploadChaps();
        for (qsizetype k = 0; k < chaps.size(); ++k) {
            if (Utils::isExitApp()) {
                return false;
            }
            if (failures.stopped()) {
                finish();
                return true;
            }
            const UploadChap& chap = chaps.at(k);
            const QSharedPointer<OneChapter> chapter = volume ? volume->findChapterById(chap.position()) : nullptr;
            if (!chapter) {
                continue;
            }
            const QDateTime updatedAt = chap.updatedAt();
            rows.change(chapter, [updatedAt](GvChapter& row) { row.setYunUpdatedAt(updatedAt); });
            const GvChapter local = chapter->row();
            // A chapter never written or pulled here has no text to send: the cloud's stays.
            if (!local.textUpdatedAt().isValid()) {
                continue;
            }
            if (!chap.canUpload()) {
                declined += SyncJob::textChangedHere(local) && local.md5() != chap.md5() ? 1 : 0;
                continue;
            }
            if (!cloudUnmoved(chap, local)) {
                failures.failed(QStringLiteral("● 上传章节【%1】失败，云端内容已更新，请先拉取").arg(local.name()), QString());
                continue;
            }
            CloudManager::sendBookMsg(book, true, float(k + 1) / float(chaps.size()),
                                      QStringLiteral("【%1】%2").arg(volume->row().name(), chap.chapName()), QString());
            ThreadWait wait(1);
            UploadChap stored;
            bool ok = false;
            QString message;
            CloudManager::uploadUserChapter(chap, chapter, [&](const UploadChap& reply, bool done, const QString& text) {
                stored = reply;
                ok = done;
                message = text;
                wait.down();
            });
            wait.wait();
            if (ok) {
                failures.reached();
                const QString md5 = stored.md5();
                const QDateTime textUpdatedAt = stored.textUpdatedAt();
                rows.change(chapter, [md5, textUpdatedAt](GvChapter& row) {
                    row.setYunMd5(md5);
                    row.setYunTextUpdatedAt(textUpdatedAt);
                });
            } else {
                failures.failed(QStringLiteral("● 上传章节【%1】失败，%2").arg(local.name(), message), message);
            }
            SyncJob::pauseAfterChapter();
            if (rows.isDue()) {
                rows.flush();
            }
        }
    }
    finish();
    return true;
}

// Whether the push's failure is the service's own answer, or the push surely never reached
// it: then it made nothing this device does not know of. A push cut off after it was
// written, a gateway's status (whatever message it carries) and a reply too large to read
// may have been stored.
bool answeredOrUnsent(const QString& message)
{
    return HttpClient::failedUnsent() || (!HttpClient::failedUnanswered() && message != HttpClient::CONNECT_FAILED_TEXT);
}

} // namespace

const QString CloudManager::CLOUD_BOOK_GONE = QStringLiteral("云端书籍不存在");

bool CloudManager::cloudCopyGone(const QSharedPointer<OneBook>& book)
{
    const BookItemData state = book->getItemData();
    return !state.busy && state.operation == QStringLiteral("上传云端") && state.errorText == CLOUD_BOOK_GONE
           && book->getYunId() > 0;
}

void CloudManager::uploadCloudBook(const QSharedPointer<OneBook>& book, const BookCompletion& completion)
{
    if (Utils::isExitApp()) {
        completion(book);
        return;
    }
    const UploadBook sent = uploadRecord(book);
    qDebug().noquote() << "CloudManager::uploadCloudBook: uploadMsg"
                       << QString::fromUtf8(QJsonDocument(sent.getJson()).toJson(QJsonDocument::Compact));
    // Until the cloud ids of the service's answer are in the file, what it may make of the
    // push is remembered. A push without an answer is not sent again: its first send may
    // still be landing in the service. The next push takes over what it made. A push that
    // cannot be remembered is not sent: with its answer lost, what it made would be made
    // again.
    QString unremembered;
    if (!LostPush::sending(book, sent, &unremembered)) {
        sendBookMsg(book, false, 0, QString(), QStringLiteral("● 保存上传记录失败，%1").arg(unremembered));
        completion(book);
        return;
    }
    CloudUtil::uploadBookMsg(sent, [book, sent, completion](const UploadBook& reply, bool ok, const QString& message) {
        const bool whole = ok && reply.bookId() > 0 && reply.get(QStringLiteral("uploadSubs")).isArray();
        if (!whole) {
            if (!ok && answeredOrUnsent(message)) {
                LostPush::forget(book);
            }
            sendBookMsg(book, false, 0, QString(), ok ? SyncJob::BAD_REPLY : message);
            completion(book);
            return;
        }
        // Details not stored: the push failed here. What it made stays remembered, and the
        // next push takes it over instead of making a second cloud book.
        const QString notStored = takeCloudDetails(book, reply);
        if (!notStored.isEmpty()) {
            sendBookMsg(book, false, 0, QString(), LostPush::detailsNotStored(notStored));
            completion(book);
            return;
        }
        reportUnanswered(book, sent, reply);
        uploadUserSubs(book, reply, completion);
    });
}

void CloudManager::uploadUserSubs(const QSharedPointer<OneBook>& book, const UploadBook& reply,
                                  const BookCompletion& completion)
{
    LambdaThread::startVoid(
        [book, reply, completion, work = BookWork(book)] {
            const QList<UploadSub> subs = reply.uploadSubs();
            SyncRows rows(book);
            writeCloudIds(book, subs, rows);
            // The push is forgotten once every cloud id of its answer is in the file; a
            // record left without one (not written, not answered) keeps it remembered for
            // the next sync to take over.
            if (rows.flush() && !Utils::isExitApp() && SyncJob::errorText(book).isEmpty()) {
                LostPush::forget(book);
            }
            if (Utils::isExitApp()) {
                completion(book);
                return;
            }
            if (!SyncJob::errorText(book).isEmpty()) {
                completion(book);
                sendBookMsg(book, false, 0, QString(), QString());
                return;
            }
            const bool whole = uploadTexts(book, subs, rows);
            rows.flush();
            completion(book);
            if (whole) {
                sendBookMsg(book, false, 0, QString(), QString());
            }
        },
        nullptr, nullptr);
}

void CloudManager::uploadUserChapter(const UploadChap& record, const QSharedPointer<OneChapter>& chapter,
                                     const ChapterCompletion& completion)
{
    if (Utils::isExitApp()) {
        completion(UploadChap(), false, QStringLiteral("程序退出"));
        return;
    }
    // The text and its md5 from one read of the stored blob, so they always belong together.
    bool read = false;
    const QByteArray blob = chapter->getTextBytes(&read);
    bool decoded = false;
    const QString text = read ? OneChapter::bytesToText(blob, &decoded) : QString();
    if (!read || !decoded) {
        completion(UploadChap(), false, QStringLiteral("读取章节内容失败"));
        return;
    }
    QString encoded;
    QString error;
    if (!encryptText(text, &encoded, &error)) {
        completion(UploadChap(), false, error);
        return;
    }
    const GvChapter row = chapter->row();
    UploadChap outgoing = record;
    outgoing.setChapId(row.yunId().toLongLong());
    outgoing.setChapName(row.name());
    outgoing.setChapLength(row.count().toLongLong());
    outgoing.setMd5(blobMd5(blob));
    outgoing.setPosition(row.id().toLongLong());
    outgoing.setSelection(row.selection().toInt());
    outgoing.setUpdatedAt(row.updatedAt());
    outgoing.setTextUpdatedAt(textTimeOf(row));
    const qint64 chapId = outgoing.chapId();
    CloudUtil::uploadChapterText(outgoing, encoded,
                                 [chapId, completion](const UploadChap& reply, bool ok, const QString& message) {
                                     if (ok && reply.chapId() != chapId) {
                                         completion(reply, false, SyncJob::BAD_REPLY);
                                         return;
                                     }
                                     completion(reply, ok, message);
                                 });
}
