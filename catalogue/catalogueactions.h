#pragma once

#include <QModelIndex>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <optional>

class ChapterListModel;
class OneChapter;
class OneSubsection;
class OutlineListModel;
class RecycleListModel;

// What the catalogue panel's item actions decide and do, without widgets: which entries a
// row's context menu shows, what creating, deleting, copying, restoring and purging do to
// the book through the list models, and which cloud deletion follows. The panel asks, runs
// the confirmations and menus, and shows the failures this object reports (failed) as
// toasts on the page they belong to.
//
// Deleting: EVENT_CATALOGUE_ITEM_DELETED goes out with the volume or chapter before the
// book model deletes it (so an editor showing it closes its tab; outlines post nothing);
// the cloud copy is deleted only after the local deletion succeeded and only for a cloud
// id above 0, and a failed cloud call keeps the local deletion. Cloud completions reach
// this object only while it exists.
//
// GUI thread only.
class CatalogueActions : public QObject
{
    Q_OBJECT
public:
    // The pages of the panel's stack, also the ids of its page buttons.
    enum Page { ChapterPage = 0, OutlinePage = 1, RecyclePage = 2 };
    enum class RecycleAction { Restore, Purge };

    // The item entries of a context menu: shown at all ("打开" to "导出DOCX"), the first
    // one's text, and the entries shown only for some rows.
    struct ItemMenu {
        bool selected = false;
        QString openText;
        bool rename = false;     // "删除" and "重命名"
        bool content = false;    // "复制" → "内容"
        bool history = false;    // "章节历史"
        bool exportDocx = false; // "导出DOCX" (chapter list only)
    };

    // One item the author asked to delete, as it was when asked.
    struct Deletion {
        QSharedPointer<OneSubsection> volume; // a volume row, else null
        QSharedPointer<OneChapter> chapter;   // a chapter row or an outline entry, else null
        QString kind;                         // "分卷", "章节" or "大纲"
        QString name;
        qint64 cloudId = 0;
        qint64 volumeCloudId = 0; // a chapter's volume's cloud id
        bool isValid() const { return volume || chapter; }
        // The confirmation's title and content.
        QString title() const;
        QString content() const;
    };

    explicit CatalogueActions(QObject* parent = nullptr);

    static ItemMenu chapterMenu(const ChapterListModel* model, const QModelIndexList& selected);
    static ItemMenu outlineMenu(const QModelIndexList& selected);

    // A new chapter titled as the book numbers it in the volume of the first selected row,
    // else in the last volume; its index, invalid on failure.
    static QModelIndex newChapter(ChapterListModel* model, const QModelIndexList& selected);
    // A new last volume titled as the book numbers it; invalid on failure.
    static QModelIndex newSubsection(ChapterListModel* model);

    // The item of that row; invalid for no row and for the related material's group row.
    static Deletion chapterDeletion(const ChapterListModel* model, int row);
    static Deletion outlineDeletion(const OutlineListModel* model, int row);
    // Deletes the item where the list shows it now (nothing when it shows it no more),
    // then its cloud copy; false, with the failure reported, when the book refused.
    bool deleteChapterItem(ChapterListModel* model, const Deletion& item);
    bool deleteOutline(OutlineListModel* model, const Deletion& item);

    // The text (content) or the title of that row's volume or chapter; null for none, and
    // nothing for a chapter's text that cannot be read (a wrong key, damaged bytes).
    static std::optional<QString> copyText(const QAbstractItemModel* model, int row, bool content);

    // Restores or purges the recycle list's row; false, reported, when the book refused.
    bool recycle(RecycleListModel* model, int row, RecycleAction action);

    // The cloud deletions (see the class comment); nothing for an id of 0 or below.
    void deleteCloudChap(const QString& name, int subType, qlonglong subId, qlonglong chapId);
    void deleteCloudSub(const QString& name, qlonglong subId);

signals:
    // An action failed: the text for the page's toast.
    void failed(int page, const QString& text);

private:
    bool restoreVolume(RecycleListModel* model, const QSharedPointer<OneSubsection>& volume);
    bool purgeVolume(RecycleListModel* model, const QSharedPointer<OneSubsection>& volume);
    bool recycleChapter(RecycleListModel* model, int row, const QSharedPointer<OneSubsection>& volume,
                        RecycleAction action);
};
