#include "store/ssw/sensitivewordmanager.h"

#include "core/constants.h"
#include "store/storefile.h"

#include <QDebug>

SensitiveWordManager::SensitiveWordManager(const QString& file, QObject* parent)
    : QObject(parent)
    , groupDao(new SswGroupDao(file, this))
    , wordDao(new SswWordDao(file, this))
{
    // Groups first: its unique index is named "name", like DB_META's, which then does
    // without its own (the shipped file is made the same way).
    groupDao->checkTable();
    wordDao->checkTable();
}

SensitiveWordManager* SensitiveWordManager::getInstance()
{
    static SensitiveWordManager* const instance =
        new SensitiveWordManager(storeFile(Constants::getSettingPath(), QStringLiteral("ssw.db")));
    return instance;
}

QStringList SensitiveWordManager::getAllWords()
{
    if (!loaded) {
        loaded = true;
        words.clear();
        try {
            QSqlQuery query = wordDao->execSql(QStringLiteral(
                "select distinct word from WORDS where groupId in (select id from GROUPS where used = 1)"));
            while (query.next()) {
                const QString word = query.value(0).toString();
                // An empty word would match every text and hide the real matches.
                if (!word.trimmed().isEmpty()) {
                    words << word;
                }
            }
        } catch (const QString& reason) {
            qCritical() << "SensitiveWordManager::getAllWords:" << reason;
        }
    }
    return words;
}

QString SensitiveWordManager::findSensitiveWord(const QString& text)
{
    const QStringList list = getAllWords();
    for (const QString& word : list) {
        if (text.contains(word)) {
            return word;
        }
    }
    return QString();
}
