#pragma once

#include "books/onechapter.h"
#include "service/cloudrecords.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>

// One chapter in conflict between the local book and its cloud copy: the local text is
// at least as new as the cloud text, while the cloud text changed after the chapter last
// recorded it. The pull gathers these; the conflict dialog fetches the cloud text itself
// and resolves each item.
struct ConflictItem {
    // The local chapter.
    QSharedPointer<OneChapter> localChapter;
    // The chapter's cloud record as the pull received it, without text.
    UploadChap cloudChapter;
};

Q_DECLARE_METATYPE(ConflictItem)
