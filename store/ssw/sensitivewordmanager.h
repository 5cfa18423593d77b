#pragma once

#include "store/ssw/groups.h"
#include "store/ssw/words.h"

#include <QObject>
#include <QStringList>

// The sensitive words of the groups in use, from the list shipped beside the program
// (settings/ssw.db). The words are read once per run; the list is never written. A
// missing file is created empty with its tables, and the list is then empty.
// GUI thread only.
class SensitiveWordManager : public QObject
{
public:
    // The list over file, its tables checked.
    explicit SensitiveWordManager(const QString& file, QObject* parent = nullptr);

    // The one list over the settings folder's ssw.db, made on first use; lives until the
    // process ends.
    static SensitiveWordManager* getInstance();

    // The words, loaded on the first call (empty and blank words left out); later calls
    // hand out the same shared list, also after a failed load.
    QStringList getAllWords();
    // The first listed word the text contains (case-sensitive, inside longer words too),
    // or a null string.
    QString findSensitiveWord(const QString& text);

private:
    SswGroupDao* groupDao;
    SswWordDao* wordDao;
    QStringList words;
    bool loaded = false;
};
