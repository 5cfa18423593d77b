// ChapterEdit: the offer of a new chapter and the pull of the chapter's cloud copy.
#include "editor/chapteredit.h"

#include "books/bookrow.h"
#include "books/onebook.h"
#include "books/onesubsection.h"
#include "catalogue/versions/chapterversions.h"
#include "catalogue/versions/conflictdealdialog.h"
#include "core/bus.h"
#include "editor/chaptersavejob.h"
#include "editor/chaptersaver.h"
#include "service/cloudmanager.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"

#include <QPointer>

namespace {

const QString CREATE_LINK = QStringLiteral("createNewChapter");

// Creates the chapter after the last one of the volume and opens it; the notices go to page.
void createDividedChapter(const QSharedPointer<OneSubsection>& volume, const QString& name, QWidget* page)
{
    const QSharedPointer<OneBook> book = volume->getOneBook();
    QSharedPointer<OneChapter> created;
    if (book) {
        const qint64 last = volume->getChapters().size() - 1;
        created = volume->insertChapterToNext(last, name, 0, QString(), QDateTime(), QDateTime());
    }
    if (!created) {
        ToastDialog::error(page, QStringLiteral("自动创建新章节【%1】失败").arg(name));
        return;
    }
    ToastDialog::success(page, QStringLiteral("已为您自动创建章节【%1】").arg(created->row().name()));
    Bus::post<EVENT_OPEN_CHAPTER>(created);
    ChapterSaveJob::storeBookSelection(*book, *volume, created->row().id().toLongLong());
}

} // namespace

void ChapterEdit::showAutoDivider()
{
    const QSharedPointer<OneBook> book = chapter->getOneBook();
    const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection();
    if (dividerShown || !book || !volume) {
        return;
    }
    const int autoDivider = book->getAutoDivider();
    if (autoDivider <= 0 || chapter->row().count().toLongLong() <= autoDivider) {
        return;
    }
    dividerShown = true;
    const QString name = book->getNewChapPrefix(volume);
    const QString text = QStringLiteral("<h4>分章提示</h4>当前章节字数已经超过%1字，是否允许为您创建新章节【%2】?<br/><br/>"
                                        "<a href='createNewChapter' style=\"color:rgb(0,128,255);\">创建新章</a>")
                             .arg(autoDivider)
                             .arg(name.toHtmlEscaped());
    // The toast outlives a closed tab: its link works from the volume, never the editor.
    // The page (two levels up) holds the toast's parent, so it lives while the toast does.
    QWidget* holder = parentWidget();
    QWidget* page = holder && holder->parentWidget() ? holder->parentWidget() : holder;
    ToastDialog::showToastDialog(
        holder, text, ToastDialog::Success, ToastDialog::Bottom | ToastDialog::Right, 0,
        [volume, name, page = QPointer<QWidget>(page)](ToastDialog* toast, const QString& link) {
            toast->close();
            if (link == CREATE_LINK) {
                createDividedChapter(volume, name, page);
            }
        },
        Qt::RichText);
}

void ChapterEdit::downloadCloud()
{
    if (!CloudUtil::isVip()) {
        ToastDialog::error(this, QStringLiteral("您不是会员"));
        return;
    }
    // Typing not yet stored would only survive the pull's reload as a history version.
    const QPointer<ChapterEdit> self(this);
    if (!chapterSaver->flush() || !self) {
        return;
    }
    const QPointer<LoadingDialog> loading = LoadingDialog::showLoading(window(), QStringLiteral("拉取云端数据中"));
    CloudUtil::getCloudChapter(chapter->row().yunId().toLongLong(),
                               [self, loading](const UploadChap& record, bool ok, const QString& message) {
                                   if (loading) {
                                       loading->close();
                                   }
                                   if (!self) {
                                       return;
                                   }
                                   if (!ok) {
                                       self->showPullFailure(message);
                                       return;
                                   }
                                   self->takeCloudChapter(record);
                               });
}

void ChapterEdit::takeCloudChapter(const UploadChap& record)
{
    // The pull was answered: an earlier one's failure is over.
    closePullFailure();
    const QDateTime local = chapter->row().textUpdatedAt();
    const QDateTime cloud = record.textUpdatedAt();
    if (BookRow::sameTime(local, cloud)) {
        ToastDialog::success(this, QStringLiteral("当前章节与云端内容一致"));
        return;
    }
    if (!BookRow::earlier(local, cloud)) {
        // The local text is newer: the author chooses.
        auto* dialog = new ConflictDealDialog({ConflictItem{chapter, record}}, this);
        connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
        dialog->show();
        return;
    }
    // The cloud marks only once the text is stored, so a failed pull leaves the chapter
    // as it was.
    QString text;
    QString error;
    if (CloudManager::decodeCloudText(record.text(), &text, &error)) {
        error = ChapterVersions::storeCloudText(chapter, text, qint64(record.chapLength()), record);
    }
    if (!error.isEmpty()) {
        showPullFailure(error);
        return;
    }
    reloadText();
    // The catalogue's counts and marks follow, as after every other way a text comes in.
    Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapter.data());
    ToastDialog::success(this, QStringLiteral("拉取云端数据完成"));
}

void ChapterEdit::showPullFailure(const QString& reason)
{
    const QString line = QStringLiteral("● 拉取章节【%1】失败，%2").arg(chapter->row().name(), reason);
    closePullFailure();
    pullFailure = ToastDialog::showToastDialog(window(), QStringLiteral("<h4>拉取云端数据失败</h4>") + line.toHtmlEscaped(),
                                               ToastDialog::Error, ToastDialog::Bottom | ToastDialog::Right, 0, {},
                                               Qt::RichText);
}

void ChapterEdit::closePullFailure()
{
    if (pullFailure) {
        pullFailure->close();
    }
}
