#pragma once

#include "books/onechapter.h"
#include "books/onesubsection.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QVariant>

// The catalogue's models hand the object of a row to the panel and to the title editor
// through Qt::UserRole: a volume, or a chapter (an outline entry is a chapter too).
Q_DECLARE_METATYPE(QSharedPointer<OneSubsection>)
Q_DECLARE_METATYPE(QSharedPointer<OneChapter>)

namespace CatalogueObjects {

// The volume a role value holds, else null.
inline QSharedPointer<OneSubsection> volumeOf(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QSharedPointer<OneSubsection>>()
               ? value.value<QSharedPointer<OneSubsection>>()
               : QSharedPointer<OneSubsection>();
}

// The chapter a role value holds, else null.
inline QSharedPointer<OneChapter> chapterOf(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QSharedPointer<OneChapter>>()
               ? value.value<QSharedPointer<OneChapter>>()
               : QSharedPointer<OneChapter>();
}

} // namespace CatalogueObjects
