#pragma once

#include "service/conflictitem.h"

#include <QList>
#include <QString>
#include <QStringList>

// The chapters in conflict after a pull, and what deciding one of them writes: the logic
// of the sync conflict dialog, without widgets.
//
// Each conflict keeps the state of its cloud text. The pull hands the cloud records
// without texts, so a text is fetched once per conflict (the dialog asks startFetch when
// it shows a conflict whose text was never fetched); a failed fetch stays failed until
// the user asks again, and a text that arrives but cannot be decrypted or decoded is
// never written. An empty text that arrived is a real, empty cloud chapter.
//
// Decisions (nothing the author wrote is lost by any of them):
// - TakeCloud, only with the cloud text at hand: the local text is stored as a history
//   version, then the cloud text becomes the chapter's text with the cloud's word count,
//   text time and cursor position, and its md5 and text time are recorded as seen, so the
//   chapter is in step with its cloud copy; open editors reload it
//   (EVENT_CHAPTER_TEXT_CHANGED).
// - KeepLocal, once the cloud text arrived (readable or not): a readable cloud text is
//   stored as a history version of the chapter, then the cloud text's time and md5 are
//   recorded as seen, so the next upload sends the local text.
// - Postpone: nothing is written; the pull will report the conflict again.
// A decision that fails writes nothing further and keeps the conflict. GUI thread only.
class ConflictDeal
{
public:
    enum CloudState { NotFetched, Fetching, Fetched, FetchFailed, Undecodable };
    enum Choice { KeepLocal = 0, TakeCloud = 1, Postpone = 2 };

    struct Entry {
        ConflictItem item;
        CloudState state = NotFetched;
        QString cloudText; // the decoded cloud text, once Fetched
        QString failure;   // why, when FetchFailed or Undecodable
        quint64 serial = 0; // names the entry to a fetch completion
    };

    explicit ConflictDeal(const QList<ConflictItem>& conflicts);

    int count() const { return int(entries.size()); }
    const Entry& at(int row) const { return entries.at(row); }
    // "《book》【volume】chapter" for every conflict, in order.
    QStringList rowTexts() const;

    // Marks the conflict's fetch as running; the completion hands the serial back.
    quint64 startFetch(int row);
    // The fetch of the conflict with that serial ended; its row, or -1 when it left the list.
    int fetchFinished(quint64 serial, const QString& encoded, bool ok, const QString& message);

    bool canTakeCloud(int row) const;
    bool canKeepLocal(int row) const;
    // Writes the decision; on success the conflict leaves the list and the result is
    // empty, else it stays and the result is the message for the user.
    QString apply(int row, Choice choice);
    // Whether any conflict was postponed.
    bool isPostponed() const { return postponed; }

private:
    // Fetched with the decoded text, or Undecodable.
    static void decode(Entry& entry, const QString& encoded);

    QList<Entry> entries;
    quint64 nextSerial = 1;
    bool postponed = false;
};
