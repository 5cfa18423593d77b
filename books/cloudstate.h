#pragma once

#include <QFlags>

// The cloud state of a book, a volume or a chapter, as stored in the caches and compared by
// the sync engine: no flag without a cloud copy (or not known yet), else InStep with the
// side that changed since the last exchange, or Failed after a job on the book failed.
// TextPending marks a chapter whose text was never stored locally.
enum class CloudFlag {
    InStep = 0x1,      // a cloud copy exists; alone: both sides agree
    LocalNewer = 0x2,  // something local changed since the last exchange
    CloudNewer = 0x4,  // something in the cloud changed since the last exchange
    Failed = 0x8,      // the last job on the book failed
    TextPending = 0x10 // a chapter's text has no local time (pulled without its text)
};
Q_DECLARE_FLAGS(CloudState, CloudFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(CloudState)

// A chapter pulled from the cloud whose text has not arrived yet.
constexpr CloudState CLOUD_TEXT_NOT_PULLED = CloudFlag::InStep | CloudFlag::CloudNewer | CloudFlag::TextPending;
