#pragma once

#include <QSharedPointer>
#include <QString>

class GvText;
class OneChapter;
class UploadChap;

// The writes of the version tools (chapter history, sync conflicts) that replace or keep
// a chapter text. A text is never replaced before the one it replaces is stored as a
// history version, so every text the author had stays reachable in the chapter history.
// Every function returns an empty string on success, else the message for the user; a
// failure leaves the current text as it was. A replaced text posts
// EVENT_CHAPTER_TEXT_CHANGED so open editors reload it. GUI thread only.
namespace ChapterVersions {

// Stores text as a history version; nothing when it is empty or is the current text.
QString keepText(OneChapter& chapter, const QString& text);

// Makes text the current text with its count (invalid: counted) and time (invalid: now),
// storing the current one as a version (OneChapter::keepReplacedText) in the same
// transaction, so a failure keeps neither; selection, when valid, becomes the saved cursor
// position. Refuses a text longer than a chapter may be.
QString replaceText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                    const QDateTime& time, const QVariant& selection);

// Makes the cloud copy's text the current text as replaceText does, without the
// announcement: the cloud's time and cursor position (within the text), and its marks (md5,
// text time) recorded as seen by sync in the same transaction, so the chapter is in step
// with its cloud copy by the time anyone shows it.
QString storeCloudText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                       const UploadChap& cloud);

// storeCloudText, announced: the cloud copy's text of a sync conflict taken.
QString takeCloudText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                      const UploadChap& cloud);

// Makes a stored history version the current text again (now as its time).
QString restore(const QSharedPointer<OneChapter>& chapter, const GvText& version);

} // namespace ChapterVersions
