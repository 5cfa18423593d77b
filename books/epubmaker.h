#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <list>
#include <memory>

class EntryPacker;
class QSaveFile;

// Writes one EPUB 2 book: an OCF zip with the stored "mimetype" first, an OPF 2.0
// package, an NCX table of contents, one XHTML page per chapter and a cover page.
// The caller supplies every text; the writer knows nothing of books. Failures return
// false and leave their message in errorMessage(). One thread uses an instance.
//
// The book is written beside its path and put there only by a successful close(): a
// maker destroyed before, or one whose file could not be written, leaves the path as it
// was. After a failed write (a full disk) every later call fails with that first error.
class EpubMaker
{
public:
    struct EpubInfo {
        QString title;
        QString creator;
        QString description;
        QString contributor;
        QString publisher;
        QString language;
        QString subject;
        QDate date; // the day of the export when invalid
        QString type;
    };

    // One entry of the table of contents; a directory is a volume holding entries.
    struct NavPoint {
        bool directory = false;
        QString id;
        qint64 playOrder = 0;
        QString label;
        QString source;
        std::list<NavPoint> children; // a list, so volumes keep their address as entries grow
    };

    EpubMaker(const QString& path, const EpubInfo& info);
    ~EpubMaker();
    EpubMaker(const EpubMaker&) = delete;
    EpubMaker& operator=(const EpubMaker&) = delete;

    bool open();
    bool addCover(const QByteArray& png);
    bool addSub(const QString& subId, const QString& title, const QString& parentSubId);
    bool addChapter(const QString& title, const QString& content, const QString& subId);
    bool close();
    QString errorMessage() const;

private:
    struct ManifestItem {
        QString id;
        QString href;
        QString mediaType;
    };

    bool addZipFile(const QString& name, const QByteArray& bytes, bool deflated);
    bool addFile(const QString& id, const QString& href, const QByteArray& bytes, const QString& mediaType);
    bool createCoverPage();
    bool createTocNcx(QString& spine);
    bool createContentOpf(const QString& spine);
    QString makeDirNavPointContent(const std::list<NavPoint>& list, QString& spine) const;
    // Keeps why the file's last write failed, as the system tells it.
    void noteReason();
    // The step's message followed by that reason.
    QString withReason(const QString& message) const;
    void discardZip();

    qint64 playOrder = 1;
    QString path;
    EpubInfo info;
    std::unique_ptr<QSaveFile> file;
    void* zip = nullptr;
    bool broken = false;
    std::unique_ptr<EntryPacker> packer;
    QString error;
    QString reason;
    bool hasCover = false;
    QString uuid;
    QList<ManifestItem> manifest;
    std::list<NavPoint> navPoints;
    QHash<QString, NavPoint*> subs;
};
