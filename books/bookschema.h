#pragma once

#include <QString>

class QSqlDatabase;

// The definitions of a book file's core tables held against the program's own. A file
// may look like a book and still make writes do something else: a conflict clause that
// replaces rows, a unique index, a check, a foreign key, a default or a different column
// would let one chapter's write delete or refuse another's. Only the tables' columns
// (name, type, not null, key), their unique indexes and the words of their statements
// count, and of the other indexes those that a write evaluates (over an expression, with a
// condition, with a foreign collation). A sequence or an id near the end of the id range
// would make every new row fail and is refused too.
class BookSchema
{
public:
    // Why the file's table differs from the program's own; empty when it does not. The
    // table is one of the book tables (GvBookMsg, GvSub, GvChapter, GvText, GvRecord,
    // QuickInput).
    static QString tableFault(const QSqlDatabase& db, const QString& table);
};
