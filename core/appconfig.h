#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Configuration values: service addresses, keys and web addresses. Each value is read
// from its environment variable, else from settings/config.ini beside the program, else
// it is empty. Values are never logged or shown; a check names only the value at fault.
class AppConfig
{
public:
    enum Value {
        ServiceHost,     // GAVRO_SERVICE_HOST, [service] host
        ServiceUrl,      // GAVRO_SERVICE_URL, [service] url (default https://host:9000/)
        PushSocketUrl,   // GAVRO_PUSH_WS_URL, [service] pushUrl (default ws://host:9500/push/websocket)
        PkSocketUrl,     // GAVRO_PK_WS_URL, [service] pkUrl (default ws://host:9600/pk/websocket)
        AppSign,         // GAVRO_APP_SIGN, [service] appSign: 64 hexadecimal characters
        ExtraCaFile,     // GAVRO_EXTRA_CA_FILE, [service] extraCaFile: one more trusted CA (PEM)
        ServiceTimeout,  // GAVRO_SERVICE_TIMEOUT_MS, [service] timeoutMs: transfer time-out of a request
        SyncPause,       // GAVRO_SYNC_PAUSE_MS, [service] syncPauseMs: pause after each chapter text of a sync
        ServiceDeadline, // GAVRO_SERVICE_DEADLINE_MS, [service] deadlineMs: total time a request may take
        ServiceMaxBytes, // GAVRO_SERVICE_MAX_BYTES, [service] maxBytes: largest service reply
        DownloadMaxBytes, // GAVRO_DOWNLOAD_MAX_BYTES, [service] downloadMaxBytes: largest download
        SyncMaxChapters, // GAVRO_SYNC_MAX_CHAPTERS, [service] syncMaxChapters: largest cloud book a pull takes
        ChapterKey,      // GAVRO_CHAPTER_KEY, [books] chapterKey: Base64 of 32 bytes
        EpubPublisher,   // GAVRO_EPUB_PUBLISHER, [books] epubPublisher
        RecordSalt,      // GAVRO_RECORD_SALT, [records] salt: 10 ASCII characters
        FeedbackUrl,     // GAVRO_URL_FEEDBACK, [urls] feedback
        UserGroupUrl,    // GAVRO_URL_USER_GROUP, [urls] userGroup
        UserProtocolUrl, // GAVRO_URL_USER_PROTOCOL, [urls] userProtocol
        PrivacyUrl,      // GAVRO_URL_PRIVACY, [urls] privacy
    };

    // The value as configured, with the three service addresses derived from the host
    // when they are not set themselves.
    static QString get(Value value);
    // The chapter-text key as its 32 raw bytes (empty when it is malformed).
    static QByteArray chapterKey();
    // Milliseconds a service request may go without any data moving before it fails;
    // DEFAULT_SERVICE_TIMEOUT_MS unless a positive whole number is configured.
    static int serviceTimeoutMs();
    static constexpr int DEFAULT_SERVICE_TIMEOUT_MS = 30000;
    // Milliseconds a book sync pauses after each chapter text it sends or fetches;
    // DEFAULT_SYNC_PAUSE_MS unless a whole number of 0 or more is configured.
    static int syncPauseMs();
    static constexpr int DEFAULT_SYNC_PAUSE_MS = 500;
    // Milliseconds a request may take from sending to its last byte, however steadily
    // data moves; DEFAULT_SERVICE_DEADLINE_MS unless a positive whole number is configured.
    static int serviceDeadlineMs();
    static constexpr int DEFAULT_SERVICE_DEADLINE_MS = 180000;
    // The largest body a service reply and a download (head images: addresses other users
    // gave) may have, in bytes; the defaults unless a positive whole number is configured.
    static qint64 serviceMaxBytes();
    static qint64 downloadMaxBytes();
    static constexpr qint64 DEFAULT_SERVICE_MAX_BYTES = 32 * 1024 * 1024;
    static constexpr qint64 DEFAULT_DOWNLOAD_MAX_BYTES = 8 * 1024 * 1024;
    // The most volumes and chapters a cloud book may hold for a pull to take it;
    // DEFAULT_SYNC_MAX_CHAPTERS unless a positive whole number is configured.
    static qint64 syncMaxChapters();
    static constexpr qint64 DEFAULT_SYNC_MAX_CHAPTERS = 30000;

    // Names (environment variables) of the values that are missing or malformed among
    // those the program cannot run without; empty when all is well.
    static QStringList check();

    static bool isValidAppSign(const QString& text);
    static bool isValidChapterKey(const QString& text);
    static bool isValidRecordSalt(const QString& text);

    static QString variableName(Value value);
    // The value as a positive whole number, else defaultValue.
    static qint64 positiveNumber(Value value, qint64 defaultValue);
    static QString configFilePath();
};
