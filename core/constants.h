#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its data, fixed texts, compiled-in icon paths and the
// experience-to-level formula. Static members only; safe from any thread.
class Constants
{
public:
    Constants() = default;

    static QString getAppPath();
    // The application-local data location: the books, the local stores and the start lock
    // live under it.
    static QString getAppDataPath();
    static QString getBookDataPath();
    static QString getCachePath();
    static QString getRecordPath();
    static QString getSettingPath();
    static QString getBackupsPath();

    static qint64 getLevelUpExperience(int level);
    static int getLevel(qint64 experience);
    // Levels above this are reported as this one; keeps getLevel bounded for any input.
    static constexpr int MAX_LEVEL = 1000000;

    static const QString PATH_BOOK_DIR;
    static const QString PATH_SETTINGS_DIR;
    static const QString PATH_CACHE_DIR;
    static const QString DATE_FORMAT;

    static const QString IMG_BOOK_DEFAULT_ICON_PATH;
    static const QString SVG_CHAPTER_PATH;
    static const QString SVG_OUTLINE_PATH;
    static const QString SVG_DEFAULT_HEAD_PATH;
    static const QString SVG_CLOUD_READY_PATH;
    static const QString SVG_CLOUD_MODIFIED_PATH;
    static const QString SVG_CLOUD_UPLOAD_PATH;
    static const QString SVG_CLOUD_DOWNLOAD_PATH;
    static const QString SVG_CLOUD_ERROR_PATH;
    static const QString SVG_RIGHT_ARROW_PATH;
    static const QString SVG_DOWN_ARROW_PATH;
    static const QString SVG_FOLDER_CLOSE_PATH;
    static const QString SVG_FOLDER_OPEN_PATH;
    static const QString SVG_SEX_MAN_PATH;
    static const QString SVG_SEX_WOMAN_PATH;
    static const QString SVG_PK_ROOM_LOCK_PATH;
    static const QString SVG_PK_ROOM_PHONE_PATH;
    static const QString SVG_PK_ROOM_COMPUTER_PATH;

    static const QString STRING_NO_SIGN;
    static const QStringList STRING_LIST_INNER_PK_MSG;
    static const QString STRING_TICKET_KEY_TIPS;
    static const QString STRING_TASK_TIPS;
    static const QString STRING_AUTO_DIALOG_COMPLETE_TIP;

    // Web page addresses; they come from the configuration values.
    static QString STRING_FEED_BACK_URL();
    static QString STRING_JOIN_QQ_GROUP();
    static QString STRING_USER_PROTOCOL_URL();
    static QString STRING_PRIVACY_POLICY();
};
