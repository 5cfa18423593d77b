/*
 * Decides what the catalogue's menus offer and carries out creating, deleting, copying and
 * recycling on its list models. A deletion takes two steps: chapterDeletion() or outlineDeletion()
 * records the item, its name and its cloud ids for the question, and deleteChapterItem() or
 * deleteOutline() later finds the same object again and removes it. The local deletion comes
 * first, and only when it succeeds is the cloud asked to delete its copy. recycle() sends a row of
 * the recycle bin to the volume or chapter methods. Failures are reported through the failed
 * signal with the page they belong to.
 */
#include "catalogue/catalogueactions.h"

#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "catalogue/catalogueobjects.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/outlinelistmodel.h"
#include "catalogue/recyclelistmodel.h"
#include "core/bus.h"
#include "core/utils.h"
#include "service/cloudrecords.h"
#include "service/cloudutil.h"

#include <QJsonObject>
#include <QPointer>

namespace {

const QString OPEN = QStringLiteral("打开");

// Every list keeps its object under Qt::UserRole in column 0. A null model gives an invalid value,
// which callers treat as no object.
QVariant objectAt(const QAbstractItemModel* model, int row)
{
    return model ? model->data(model->index(row, 0), Qt::UserRole) : QVariant();
}

// The row where the model shows the object now, -1 when it shows it nowhere.
int rowOf(const QAbstractItemModel* model, const void* object)
{
    // Compares addresses, so an equal but separately loaded object is not found. "object" must not
    // be null: a row holding a chapter yields a null volume and would match it.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVariant value = objectAt(model, row);
        if (CatalogueObjects::volumeOf(value).data() == object || CatalogueObjects::chapterOf(value).data() == object) {
            return row;
        }
    }
    return -1;
}

// Puts a volume that came back from the recycle bin at the end of the book's list and
// stores the list's order.
void appendVolume(const QSharedPointer<OneSubsection>& volume)
{
    const QSharedPointer<OneBook> book = volume->getOneBook();
    if (!book) {
        return;
    }
    // Called once outside the lock with its result dropped, so any loading happens there; the
    // reference that gets changed is fetched again under the lock.
    book->getCacheSubs(false);
    {
        ModelLocker locker(book);
        QList<QSharedPointer<OneSubsection>>& subs = book->getCacheSubs(false);
        // The list may already hold the volume, for example when it was loaded after the recovery;
        // a second entry would show it twice.
        if (!subs.contains(volume)) {
            subs.append(volume);
        }
    }
    book->resetSubOrder();
}

} // namespace

QString CatalogueActions::Deletion::title() const
{
    return QStringLiteral("删除%1").arg(kind);
}

QString CatalogueActions::Deletion::content() const
{
    // With a cloud id above 0 the question adds "并同时删除云端数据？", otherwise that part is empty. One
    // arg() call fills all three places, so a "%3" in the name stays as it is.
    return QStringLiteral("您是否确认删除%1【%2】？%3\n删除后将会在本地回收站暂存到1个月。")
        .arg(kind, name, cloudId > 0 ? QStringLiteral("并同时删除云端数据？") : QString());
}

CatalogueActions::CatalogueActions(QObject* parent)
    : QObject(parent)
{
}

// Offers depend on the selection: none leaves only the default open text, several rows allow
// renaming only, a single chapter adds content, history and export. A single volume row swaps the
// open text for expand or collapse.
CatalogueActions::ItemMenu CatalogueActions::chapterMenu(const ChapterListModel* model, const QModelIndexList& selected)
{
    ItemMenu menu;
    menu.openText = OPEN;
    if (!model || selected.isEmpty()) {
        return menu;
    }
    menu.selected = true;
    menu.rename = true;
    if (selected.size() != 1) {
        return menu;
    }
    const GroupedListModel::Position position = model->groupAndChildPosition(selected.first().row());
    menu.history = true;
    if (position.second >= 0) {
        menu.content = true;
        menu.exportDocx = true;
        return menu;
    }
    menu.history = false;
    menu.openText = model->isGroupExpand(position.first) ? QStringLiteral("收缩") : QStringLiteral("展开");
    const QSharedPointer<OneSubsection> volume = CatalogueObjects::volumeOf(objectAt(model, selected.first().row()));
    // A volume of subType 1 cannot be renamed; a row without a volume object leaves renaming on.
    menu.rename = !volume || volume->row().subType().toInt() != 1;
    return menu;
}

CatalogueActions::ItemMenu CatalogueActions::outlineMenu(const QModelIndexList& selected)
{
    ItemMenu menu;
    menu.openText = OPEN;
    menu.selected = !selected.isEmpty();
    // All three follow the selection alone, so several selected outlines are offered the same as
    // one.
    menu.rename = menu.content = menu.history = menu.selected;
    return menu;
}

// The chapter goes into the volume of the first selected row, whether that row is the volume or
// one of its chapters, and into the last volume when nothing is selected. A list without volumes
// gives group -1 and an invalid index. Unlike chapterMenu(), this needs a model that is not null.
QModelIndex CatalogueActions::newChapter(ChapterListModel* model, const QModelIndexList& selected)
{
    const int group =
        selected.isEmpty() ? model->groupCount() - 1 : model->groupAndChildPosition(selected.first().row()).first;
    if (group < 0 || group >= model->groupCount()) {
        return {};
    }
    return model->newChapter(group, model->getOneBook()->getNewChapPrefix(group));
}

QModelIndex CatalogueActions::newSubsection(ChapterListModel* model)
{
    return model->newSubsection(model->getOneBook()->getNewSubPrefix());
}

CatalogueActions::Deletion CatalogueActions::chapterDeletion(const ChapterListModel* model, int row)
{
    Deletion item;
    if (!model) {
        return item;
    }
    const GroupedListModel::Position position = model->groupAndChildPosition(row);
    // The first volume cannot be deleted, but its chapters can: position (0, -1) returns an empty
    // item, while (0, 3) and (1, -1) go on.
    if (position.first < 0 || (position.first == 0 && position.second < 0)) {
        return item;
    }
    const QVariant value = objectAt(model, row);
    if (const QSharedPointer<OneSubsection> volume = CatalogueObjects::volumeOf(value)) {
        // Name and cloud id are copied now because they are needed for the question and, once the
        // item is gone locally, for the cloud request.
        const GvSub fields = volume->row();
        item.volume = volume;
        item.kind = QStringLiteral("分卷");
        item.name = fields.name();
        item.cloudId = fields.yunId().toLongLong();
    } else if (const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(value)) {
        const GvChapter fields = chapter->row();
        item.chapter = chapter;
        item.kind = QStringLiteral("章节");
        item.name = fields.name();
        item.cloudId = fields.yunId().toLongLong();
        if (const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection()) {
            item.volumeCloudId = volume->row().yunId().toLongLong();
        }
    }
    return item;
}

// Leaves volumeCloudId alone, since deleteOutline() identifies outlines to the cloud by their type
// instead of a volume.
CatalogueActions::Deletion CatalogueActions::outlineDeletion(const OutlineListModel* model, int row)
{
    Deletion item;
    if (const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(objectAt(model, row))) {
        const GvChapter fields = chapter->row();
        item.chapter = chapter;
        item.kind = QStringLiteral("大纲");
        item.name = fields.name();
        item.cloudId = fields.yunId().toLongLong();
    }
    return item;
}

bool CatalogueActions::deleteChapterItem(ChapterListModel* model, const Deletion& item)
{
    // The list may have changed while the author was asked: delete the item confirmed.
    const int row = item.isValid() ? rowOf(model, item.volume ? static_cast<const void*>(item.volume.data())
                                                              : static_cast<const void*>(item.chapter.data()))
                                   : -1;
    // The position is worked out afresh, and the first volume is refused again, since the order
    // may have changed while the question was open.
    const GroupedListModel::Position position = model->groupAndChildPosition(row);
    if (row < 0 || (position.first == 0 && position.second < 0)) {
        return false;
    }
    // Announced before the deletion, while the object is still in the list.
    if (item.volume) {
        Bus::post<EVENT_CATALOGUE_ITEM_DELETED>(item.volume.data());
    } else {
        Bus::post<EVENT_CATALOGUE_ITEM_DELETED>(item.chapter.data());
    }
    if (!model->deleteByPosition(position.first, position.second)) {
        emit failed(ChapterPage, QStringLiteral("删除【%1】失败").arg(Utils::asTyped(item.name)));
        return false;
    }
    // Reached only after the local deletion succeeded, so a failed one leaves the cloud data in
    // place. A volume takes one request of its own; none is sent here for its chapters.
    if (item.volume) {
        deleteCloudSub(item.name, item.cloudId);
    } else {
        deleteCloudChap(item.name, 0, item.volumeCloudId, item.cloudId);
    }
    return true;
}

bool CatalogueActions::deleteOutline(OutlineListModel* model, const Deletion& item)
{
    // The outline list is flat, so the row found is itself the position to delete. An outline no
    // longer listed returns false without a message.
    const int row = item.chapter ? rowOf(model, item.chapter.data()) : -1;
    if (row < 0) {
        return false;
    }
    if (!model->deleteByPosition(row)) {
        emit failed(OutlinePage, QStringLiteral("删除大纲失败"));
        return false;
    }
    deleteCloudChap(item.name, 2, 0, item.cloudId);
    return true;
}

// Three results must be kept apart: no value means that the chapter's text could not be read, an
// empty string may be a truly empty chapter, and a volume has a name but no content to copy.
std::optional<QString> CatalogueActions::copyText(const QAbstractItemModel* model, int row, bool content)
{
    const QVariant value = objectAt(model, row);
    if (const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(value)) {
        if (!content) {
            return chapter->row().name();
        }
        bool readable = false;
        const QString text = chapter->getText(&readable);
        return readable ? std::optional<QString>(text) : std::nullopt;
    }
    const QSharedPointer<OneSubsection> volume = CatalogueObjects::volumeOf(value);
    return volume && !content ? volume->row().name() : QString();
}

bool CatalogueActions::recycle(RecycleListModel* model, int row, RecycleAction action)
{
    const GroupedListModel::Position position = model->groupAndChildPosition(row);
    if (position.first < 0) {
        return false;
    }
    // value() yields null for a group outside the list, so a stale row ends here.
    const QSharedPointer<OneSubsection> volume = model->getDeleteSubs().value(position.first);
    if (!volume) {
        return false;
    }
    if (position.second >= 0) {
        return recycleChapter(model, row, volume, action);
    }
    return action == RecycleAction::Restore ? restoreVolume(model, volume) : purgeVolume(model, volume);
}

bool CatalogueActions::restoreVolume(RecycleListModel* model, const QSharedPointer<OneSubsection>& volume)
{
    // Taken before the recovery, because the test of isDelete below asks whether the volume was
    // deleted until now.
    const GvSub fields = volume->row();
    if (!volume->recoverThisDeletedSub()) {
        emit failed(RecyclePage, QStringLiteral("恢复分卷【%1】失败").arg(Utils::asTyped(fields.name())));
        return false;
    }
    QList<QSharedPointer<OneSubsection>> subs = model->getDeleteSubs();
    subs.removeOne(volume);
    model->setDeleteSubs(subs);
    // A volume can be listed in the bin only for its deleted chapters while it is itself live;
    // then it is already in the book and must not be appended. One of subType 2 is not appended
    // either.
    if (fields.isDelete().toLongLong() != 0 && fields.subType().toInt() != 2) {
        appendVolume(volume);
    }
    return true;
}

bool CatalogueActions::purgeVolume(RecycleListModel* model, const QSharedPointer<OneSubsection>& volume)
{
    volume->getDeletedChapters(false);
    // Works through a copy taken under the lock, since each chapter deleted is removed from the
    // original list inside the loop. The lock is held just for the copy and for each removal, not
    // during the deletions.
    QList<QSharedPointer<OneChapter>> deleted;
    {
        ModelLocker locker(volume->getOneBook());
        deleted = volume->getDeletedChapters(false);
    }
    QString failures;
    for (const QSharedPointer<OneChapter>& chapter : qAsConst(deleted)) {
        if (chapter->deleteThisChapterCompletely()) {
            // Gone from the file: gone from the list the volume keeps showing.
            ModelLocker locker(volume->getOneBook());
            volume->getDeletedChapters(false).removeOne(chapter);
        } else {
            // One failure does not stop the rest: if the second of three chapters fails, the first
            // and third are gone, the volume stays in the bin with the second, and the message
            // names it.
            failures += QStringLiteral("【%1】").arg(Utils::asTyped(chapter->row().name()));
        }
    }
    QList<QSharedPointer<OneSubsection>> subs = model->getDeleteSubs();
    if (failures.isEmpty()) {
        subs.removeOne(volume);
    } else {
        emit failed(RecyclePage, QStringLiteral("删除分卷【%1】失败，删除章节%2失败")
                                     .arg(Utils::asTyped(volume->row().name()), failures));
    }
    // Set after a partial failure too: the volumes are then the same, but one of them has fewer
    // chapters to show.
    model->setDeleteSubs(subs);
    return failures.isEmpty();
}

bool CatalogueActions::recycleChapter(RecycleListModel* model, int row, const QSharedPointer<OneSubsection>& volume,
                                      RecycleAction action)
{
    const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(objectAt(model, row));
    if (!chapter) {
        return false;
    }
    // Read before the chapter is recovered, so the later test sees the volume's state from before.
    const GvSub volumeFields = volume->row();
    const bool restore = action == RecycleAction::Restore;
    // Loaded before the chapter comes back, so the list does not load it as a second object.
    if (restore) {
        volume->getCacheChapters(false);
    }
    if (!(restore ? chapter->recoverDeletedThisChapter(QVariant()) : chapter->deleteThisChapterCompletely())) {
        emit failed(RecyclePage, QStringLiteral("%1章节【%2】失败")
                                     .arg(restore ? QStringLiteral("恢复") : QStringLiteral("删除"),
                                          Utils::asTyped(chapter->row().name())));
        return false;
    }
    if (restore) {
        bool appended = false;
        {
            ModelLocker locker(volume->getOneBook());
            QList<QSharedPointer<OneChapter>>& live = volume->getCacheChapters(false);
            // Appended at the end unless it is there already; the order is stored only when the
            // list really grew, and after the lock is released.
            if (!live.contains(chapter)) {
                live.append(chapter);
                appended = true;
            }
        }
        if (appended) {
            volume->markChaptersChanged();
            volume->resetChapOrder();
        }
        // A chapter restored from a volume that was itself deleted needs its volume back in the
        // book's list.
        if (volumeFields.isDelete().toLongLong() != 0 && volumeFields.subType().toInt() != 2) {
            appendVolume(volume);
        }
    }
    // The row still fits, as nothing above has changed the model. The volume's own row goes below,
    // once no deleted chapter is left in it.
    model->removeRows(row, 1);
    volume->getDeletedChapters(false);
    bool empty = false;
    {
        ModelLocker locker(volume->getOneBook());
        empty = volume->getDeletedChapters(false).isEmpty();
    }
    if (empty) {
        const int group = int(model->getDeleteSubs().indexOf(volume));
        // Child -1 stands for the volume's own row, so this removes the heading that has no
        // chapters left under it.
        model->removeRows(model->realPosition(group, -1), 1);
    }
    return true;
}

// Does nothing for an item without a cloud id. The answer comes later and only a failure is
// reported; the local deletion stands either way.
void CatalogueActions::deleteCloudChap(const QString& name, int subType, qlonglong subId, qlonglong chapId)
{
    if (chapId <= 0) {
        return;
    }
    UploadChap record{QJsonObject()};
    // Items outside the volumes are addressed by their negated type: an outline, subType 2, is
    // sent with subId -2, while a chapter, subType 0, is sent with its volume's cloud id.
    record.setSubId(subType != 0 ? -subType : subId);
    record.setChapId(chapId);
    // The answer may arrive after this object has been deleted, so the callback holds a guarded
    // pointer and then stays silent.
    const QPointer<CatalogueActions> self(this);
    CloudUtil::deleteUserChaps({record}, [self, subType, name](bool ok, const QString& message) {
        if (self && !ok) {
            emit self->failed(subType == 2 ? OutlinePage : ChapterPage,
                              QStringLiteral("删除【%1】的云端数据失败，%2").arg(Utils::asTyped(name), Utils::asTyped(message)));
        }
    });
}

// Works as deleteCloudChap() does, for a volume; its failures always belong to the chapter page.
void CatalogueActions::deleteCloudSub(const QString& name, qlonglong subId)
{
    if (subId <= 0) {
        return;
    }
    UploadSub record{QJsonObject()};
    record.setSubId(subId);
    const QPointer<CatalogueActions> self(this);
    CloudUtil::deleteUserSubs({record}, [self, name](bool ok, const QString& message) {
        if (self && !ok) {
            emit self->failed(ChapterPage, QStringLiteral("删除分卷【%1】的云端数据失败，%2")
                                               .arg(Utils::asTyped(name), Utils::asTyped(message)));
        }
    });
}
