#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>

// What a list row shows of a user.
struct UserLook
{
    bool known = false; // the profile cache has the user
    QString name;       // the cached name; empty when not known
    QPixmap head;       // the head image; null while none is on disk
    int vipGrade = 0;   // Utils::vipColor of the cached membership end
};

// The roles under which models hand a row's user look to their delegates.
namespace UserLookRole {
enum : int {
    Name = Qt::UserRole + 100, // QString
    Head,                      // QPixmap, null when the default head is drawn
    VipGrade,                  // int: 0 none, 1 red, 2 rainbow
};
}

// The looks of the users a model's rows show. A look is read from the profile cache and
// the head pictures when the model first fills a row of that user (a profile cache miss
// asks cache.db), held for painting, and read again when HeadPictures says that user
// changed, which changed(id) passes on so the model can announce the rows. GUI thread
// only.
class UserLooks : public QObject
{
    Q_OBJECT
public:
    explicit UserLooks(QObject* parent);

    // The user's look, read now unless held.
    const UserLook& fill(qint64 id);
    // The held look; an empty one for a user never filled.
    UserLook get(qint64 id) const;
    void clear();

signals:
    void changed(qint64 id);

private:
    static UserLook read(qint64 id);

    QHash<qint64, UserLook> looks;
};
