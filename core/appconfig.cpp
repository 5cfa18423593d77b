/*
 * Looks up configuration text and turns it into checked values. A lookup goes through rawValue,
 * which takes the environment variable if it is set and the ini file otherwise; get then derives
 * the service addresses from the host, and the number and key getters parse what get returns. The
 * environment is read afresh at each lookup, whereas the file's values stay cached until the
 * program ends, so edits to the file need a restart.
 */
#include "core/appconfig.h"

#include "core/constants.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>

#include <climits>

namespace {

struct Entry {
    AppConfig::Value value;
    const char* variable;
    const char* iniKey;
};

// Searched by value, so the order of rows is free, but each Value needs one: entryOf has no answer
// for a missing row, and running into Q_UNREACHABLE is undefined behaviour.
const Entry ENTRIES[] = {
    {AppConfig::ServiceHost, "GAVRO_SERVICE_HOST", "service/host"},
    {AppConfig::ServiceUrl, "GAVRO_SERVICE_URL", "service/url"},
    {AppConfig::PushSocketUrl, "GAVRO_PUSH_WS_URL", "service/pushUrl"},
    {AppConfig::PkSocketUrl, "GAVRO_PK_WS_URL", "service/pkUrl"},
    {AppConfig::AppSign, "GAVRO_APP_SIGN", "service/appSign"},
    {AppConfig::ExtraCaFile, "GAVRO_EXTRA_CA_FILE", "service/extraCaFile"},
    {AppConfig::ServiceTimeout, "GAVRO_SERVICE_TIMEOUT_MS", "service/timeoutMs"},
    {AppConfig::SyncPause, "GAVRO_SYNC_PAUSE_MS", "service/syncPauseMs"},
    {AppConfig::ServiceDeadline, "GAVRO_SERVICE_DEADLINE_MS", "service/deadlineMs"},
    {AppConfig::ServiceMaxBytes, "GAVRO_SERVICE_MAX_BYTES", "service/maxBytes"},
    {AppConfig::DownloadMaxBytes, "GAVRO_DOWNLOAD_MAX_BYTES", "service/downloadMaxBytes"},
    {AppConfig::SyncMaxChapters, "GAVRO_SYNC_MAX_CHAPTERS", "service/syncMaxChapters"},
    {AppConfig::ChapterKey, "GAVRO_CHAPTER_KEY", "books/chapterKey"},
    {AppConfig::EpubPublisher, "GAVRO_EPUB_PUBLISHER", "books/epubPublisher"},
    {AppConfig::RecordSalt, "GAVRO_RECORD_SALT", "records/salt"},
    {AppConfig::FeedbackUrl, "GAVRO_URL_FEEDBACK", "urls/feedback"},
    {AppConfig::UserGroupUrl, "GAVRO_URL_USER_GROUP", "urls/userGroup"},
    {AppConfig::UserProtocolUrl, "GAVRO_URL_USER_PROTOCOL", "urls/userProtocol"},
    {AppConfig::PrivacyUrl, "GAVRO_URL_PRIVACY", "urls/privacy"},
};

const Entry& entryOf(AppConfig::Value value)
{
    for (const Entry& entry : ENTRIES) {
        if (entry.value == value) {
            return entry;
        }
    }
    Q_UNREACHABLE();
}

// The file is read once, the first time a value is asked for after the application
// object exists (before that the program folder is unknown and nothing is kept).
QString fileValue(const char* iniKey)
{
    static QMutex mutex;
    static QHash<QString, QString> values;
    static bool loaded = false;
    // Held while the file is read, so a second thread waits for the full table instead of finding
    // it half filled.
    QMutexLocker locker(&mutex);
    if (!loaded && !Constants::getAppPath().isEmpty()) {
        QSettings file(AppConfig::configFilePath(), QSettings::IniFormat);
        for (const QString& key : file.allKeys()) {
            values.insert(key, file.value(key).toString());
        }
        loaded = true;
    }
    return values.value(QString::fromLatin1(iniKey));
}

QString rawValue(AppConfig::Value value)
{
    const Entry& entry = entryOf(value);
    // A variable that is set but empty still wins, which lets the environment blank out a value in
    // the file.
    if (qEnvironmentVariableIsSet(entry.variable)) {
        return qEnvironmentVariable(entry.variable).trimmed();
    }
    return fileValue(entry.iniKey).trimmed();
}

} // namespace

QString AppConfig::get(Value value)
{
    const QString text = rawValue(value);
    if (!text.isEmpty()) {
        return text;
    }
    const QString host = rawValue(ServiceHost);
    if (host.isEmpty()) {
        return text;
    }
    switch (value) {
    case ServiceUrl:
        return QStringLiteral("https://%1:9000/").arg(host);
    case PushSocketUrl:
        return QStringLiteral("ws://%1:9500/push/websocket").arg(host);
    case PkSocketUrl:
        return QStringLiteral("ws://%1:9600/pk/websocket").arg(host);
    default:
        return text;
    }
}

QByteArray AppConfig::chapterKey()
{
    const QString text = get(ChapterKey);
    // Checked first because fromBase64 by default skips characters it does not know and would turn
    // a mistyped key into other bytes.
    return isValidChapterKey(text) ? QByteArray::fromBase64(text.toLatin1()) : QByteArray();
}

qint64 AppConfig::positiveNumber(Value value, qint64 defaultValue)
{
    bool ok = false;
    const qint64 number = get(value).toLongLong(&ok);
    // Empty text, 30s, 0, -5 and numbers too large for 64 bits all end in the default.
    return ok && number > 0 ? number : defaultValue;
}

int AppConfig::serviceTimeoutMs()
{
    // Capped before the cast: 3000000000 becomes 2147483647 instead of wrapping to a negative
    // time.
    return int(qMin<qint64>(positiveNumber(ServiceTimeout, DEFAULT_SERVICE_TIMEOUT_MS), INT_MAX));
}

int AppConfig::serviceDeadlineMs()
{
    return int(qMin<qint64>(positiveNumber(ServiceDeadline, DEFAULT_SERVICE_DEADLINE_MS), INT_MAX));
}

qint64 AppConfig::serviceMaxBytes()
{
    return positiveNumber(ServiceMaxBytes, DEFAULT_SERVICE_MAX_BYTES);
}

qint64 AppConfig::downloadMaxBytes()
{
    return positiveNumber(DownloadMaxBytes, DEFAULT_DOWNLOAD_MAX_BYTES);
}

qint64 AppConfig::syncMaxChapters()
{
    return positiveNumber(SyncMaxChapters, DEFAULT_SYNC_MAX_CHAPTERS);
}

int AppConfig::syncPauseMs()
{
    bool ok = false;
    const int ms = get(SyncPause).toInt(&ok);
    // 0 is allowed here and means no pause, so positiveNumber does not fit. A number beyond int
    // fails in toInt and gives the default rather than a cap.
    return ok && ms >= 0 ? ms : DEFAULT_SYNC_PAUSE_MS;
}

QStringList AppConfig::check()
{
    QStringList faults;
    if (!isValidAppSign(get(AppSign))) {
        faults << variableName(AppSign);
    }
    if (!isValidChapterKey(get(ChapterKey))) {
        faults << variableName(ChapterKey);
    }
    if (!isValidRecordSalt(get(RecordSalt))) {
        faults << variableName(RecordSalt);
    }
    return faults;
}

bool AppConfig::isValidAppSign(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

bool AppConfig::isValidChapterKey(const QString& text)
{
    // Characters outside Latin-1 become question marks, which Base64 does not have, so they are
    // refused as well.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return !text.isEmpty() && decoded && decoded.decoded.size() == 32;
}

bool AppConfig::isValidRecordSalt(const QString& text)
{
    if (text.size() != 10) {
        return false;
    }
    for (QChar c : text) {
        // Leaves out the space and control characters, so the trimming in rawValue cannot shorten
        // a valid salt.
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

QString AppConfig::variableName(Value value)
{
    return QString::fromLatin1(entryOf(value).variable);
}

QString AppConfig::configFilePath()
{
    // getSettingPath ends in a slash. Without an application object the result would be an
    // absolute /settings/config.ini, hence the test of the program folder in fileValue.
    return Constants::getSettingPath() + QStringLiteral("config.ini");
}
