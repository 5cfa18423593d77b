#pragma once

#include <QJsonObject>
#include <QString>

class DoubleState;

// The double's state as one JSON object: what DoubleStore splits into its rows, and the
// whole-file form (state.json) earlier doubles kept, read once to move it into the store.
// The hooks (e-mail codes sent, the cloud's upload rule) are not part of it.
class DoubleStateFile
{
public:
    // Without texts the chapters leave out theirs (the store keeps them apart).
    static QJsonObject toObject(const DoubleState& state, bool withTexts = true);
    // Replaces the state's contents; false (state untouched) for an object that is no state.
    static bool fromObject(DoubleState& state, const QJsonObject& root);
    // False when the file is missing or holds no state.
    static bool load(DoubleState& state, const QString& path);

private:
    // Moves every user id (0 stays) above DoubleState::LAST_RESERVED_ID, wherever the
    // state names one; for states kept while ids started at 1.
    static void moveUserIds(DoubleState& state);
};
