// sswbuild <words.txt> <ssw.db>: builds the shipped sensitive-word list from its readable
// source (format in the source's header) with the program's own table code, so the file
// holds exactly the tables, indexes and version rows the program makes itself.
#include "store/dbutil.h"
#include "store/ssw/groups.h"
#include "store/ssw/words.h"
#include "store/transutil.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// One group as read from the source, with its words in file order; used turns false for a group
// marked "off".
struct Group {
    QString name;
    bool used = true;
    QStringList words;
};

// Returns false so that a caller can report and give up in one statement.
bool fail(const QString& message)
{
    std::fprintf(stderr, "sswbuild: %s\n", qPrintable(message));
    return false;
}

// Stops at the first bad line and returns false; groups then holds only what came before it and
// must not be written.
bool readSource(const QString& path, QList<Group>& groups)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return fail(QStringLiteral("cannot read %1").arg(path));
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QSet<QString> names;
    QSet<QString> groupWords;
    // Skipped lines count too, so the number in a message matches the line in an editor.
    for (int number = 1; !in.atEnd(); ++number) {
        const QString line = in.readLine().trimmed();
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(number);
        // These tests come before the word branch, so a word can't begin with "#" or "[".
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // For "[abc] off", end is 4, the name is the 3 characters from index 1, "abc", and the
            // flag is "off". Without a "]" end is -1; mid() accepts the resulting arguments, and
            // the check below rejects the line before anything is stored.
            const int end = line.indexOf(QLatin1Char(']'));
            const QString flag = line.mid(end + 1).trimmed();
            Group group;
            group.name = line.mid(1, end - 1).trimmed();
            group.used = flag.isEmpty();
            if (end < 0 || group.name.isEmpty() || !(flag.isEmpty() || flag == QLatin1String("off"))) {
                return fail(where + QStringLiteral("a group line reads \"[name]\" or \"[name] off\""));
            }
            if (names.contains(group.name)) {
                return fail(where + QStringLiteral("group \"%1\" appears twice").arg(group.name));
            }
            names.insert(group.name);
            // Duplicates are looked for within one group only: the same word may stand in two
            // groups. The comparison is exact, so case matters.
            groupWords.clear();
            groups << group;
        } else if (groups.isEmpty()) {
            return fail(where + QStringLiteral("a word before the first group"));
        } else if (groupWords.contains(line)) {
            return fail(where + QStringLiteral("\"%1\" appears twice in its group").arg(line));
        } else {
            groupWords.insert(line);
            groups.last().words << line;
        }
    }
    return true;
}

// Ids follow the source order: groups count from 1, and words share one count across all groups.
// Two groups of 3 and 2 words get word ids 1 to 3 and 4 to 5.
bool writeList(const QString& path, const QList<Group>& groups)
{
    SswGroupDao groupDao(path);
    SswWordDao wordDao(path);
    // Groups first, as the program checks them: DB_META then goes without its index.
    groupDao.checkTable();
    wordDao.checkTable();
    try {
        // All rows go into one transaction; a QString thrown on the way becomes the error message
        // and a false result.
        TransUtil::transaction(path, [&] {
            qlonglong wordId = 0;
            for (int g = 0; g < groups.size(); ++g) {
                Groups group;
                group.setId(g + 1);
                group.setName(groups[g].name);
                group.setUser(false);
                group.setUsed(groups[g].used);
                groupDao.insert(group);
                for (const QString& text : groups[g].words) {
                    Words word;
                    word.setId(++wordId);
                    word.setGroupId(group.id());
                    word.setWord(text);
                    wordDao.insert(word);
                }
            }
        });
    } catch (const QString& reason) {
        return fail(reason);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Silences debug output, so the shared table code doesn't log among the tool's own messages.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        fail(QStringLiteral("usage: sswbuild <words.txt> <ssw.db>"));
        // Exit code 2 means wrong arguments, 1 a failed run and 0 a finished list.
        return 2;
    }
    QList<Group> groups;
    if (!readSource(args[1], groups)) {
        return 1;
    }
    // Built aside and moved into place, so a failed run leaves no half-made list.
    const QString output = args[2];
    const QString part = output + QStringLiteral(".part");
    // A leftover from an interrupted run would be opened with its old rows, and the same ids would
    // be inserted again.
    QFile::remove(part);
    const bool written = writeList(part, groups);
    // Comes after writeList(), whose table objects are gone by now, and before the file is removed
    // or renamed, as Windows can refuse both for an open file.
    DBUtil::removeDatabase(part);
    if (!written) {
        QFile::remove(part);
        return 1;
    }
    // QFile::rename() doesn't overwrite, so an existing list has to go first.
    QFile::remove(output);
    if (!QFile::rename(part, output)) {
        fail(QStringLiteral("cannot write %1").arg(output));
        return 1;
    }
    return 0;
}
