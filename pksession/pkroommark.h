#pragma once

#include <QString>
#include <QtGlobal>

// The PK room this copy of the program entered (or created) and has not left since, for
// each user signed in on this computer. The service tells every connection of a user about
// the user's room; only the copy that entered it takes the room as its own. Kept in the
// settings, so that it outlives a sign-out, a restart and a kill of the program inside the
// room; another computer (another home folder) keeps its own. GUI thread only (settings
// writes).
class PkRoomMark
{
public:
    static inline const QString GROUP = QStringLiteral("PkRoom");

    // Marks kept in the settings group given.
    explicit PkRoomMark(const QString& group = GROUP);

    // The room the user entered here and has not left; 0 when none.
    qint64 room(qint64 userId) const;
    // The user entered that room here.
    void set(qint64 userId, qint64 roomId);
    // The user's time in the room entered here is over.
    void clear(qint64 userId);

private:
    QString group;
};
