#pragma once

#include "shell/entitymodel.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

class OneChapter;

// One chapter found by the whole-book search: the search text, "【volume】chapter", the
// piece of text around the first hit and every hit's position relative to that piece's
// start (negative when a hit starts before it).
struct FullTextFindItem
{
    QSharedPointer<OneChapter> chapter;
    QString searchText;
    QString title;
    QString snippet;
    QList<int> offsets;
};
Q_DECLARE_METATYPE(FullTextFindItem)

// The whole-book search's result rows, in search order; selectIndex is the row shown.
class FullTextSearchModel : public EntityModel<FullTextFindItem>
{
public:
    using EntityModel::EntityModel;
};
