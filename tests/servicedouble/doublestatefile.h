#pragma once

#include <QByteArray>
#include <QString>

class DoubleState;

// The double's state as one JSON document, so a double run for people (not tests) keeps
// its accounts, tokens, cloud books, chats, notices and rooms across restarts. The
// hooks (e-mail codes sent, the cloud's upload rule) are not part of it.
class DoubleStateFile
{
public:
    static QByteArray toJson(const DoubleState& state);
    // Replaces the state's contents; false (state untouched) for text that is no state.
    static bool fromJson(DoubleState& state, const QByteArray& json);

    // The file is written whole or not at all, readable by its owner only.
    static bool save(const DoubleState& state, const QString& path);
    static bool write(const QByteArray& json, const QString& path);
    // False when the file is missing or holds no state.
    static bool load(DoubleState& state, const QString& path);
};
