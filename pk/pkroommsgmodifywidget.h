#pragma once

#include "service/pkrecords.h"
#include "widgets/initwidget.h"

class QButtonGroup;
class QLineEdit;
class QSpinBox;

// The settings form of a PK room: what is measured (words or minutes) and the target,
// the devices allowed, the member limit, the room message, whether the room chat is
// allowed, and a public room or a private one with a password. The form owns a room
// record and writes every change into it at once; getPkRoom() hands out copies.
//
// A new form's record holds exactly the eight setting keys with their start values (the
// message a random built-in slogan); setPkRoom() replaces the record by a copy of another
// room and shows it. The locked kinds of room cannot be chosen, only shown. The typed
// password stays in the record when the room is switched back to public; what is sent
// for a public room is decided by prepareToSend(). GUI thread only.
class PkRoomMsgModifyWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit PkRoomMsgModifyWidget(QWidget* parent = nullptr);
    ~PkRoomMsgModifyWidget() override;

    void setPkRoom(const PkRoom& room);
    PkRoom getPkRoom() const;

    // Checks the settings of a room about to be sent: the refusal to show ("请输入附加信息",
    // "请输入6位密码"), or empty when the room may go, in which case a public room's
    // password is blanked (no secret is sent for a room that has none).
    static QString prepareToSend(PkRoom& room);

protected:
    void init() override;

private:
    void setupUi();
    void onCreate();
    // Gives the target spin box the range and suffix of the room type (minutes for odd
    // types, words for even ones).
    void applyTargetRange(int pkType);
    void showPassword(bool isLock);

    PkRoom room{QJsonObject()};
    QButtonGroup* roomTypeButtonGroup = nullptr;
    QButtonGroup* equipmentLimitGroup = nullptr;
    QButtonGroup* maxUserCountButtonGroup = nullptr;
    QButtonGroup* allowChatButtonGroup = nullptr;
    QButtonGroup* publicRoomButtonGroup = nullptr;
    QSpinBox* targetSpinBox = nullptr;
    QLineEdit* msgLineEdit = nullptr;
    QWidget* passwordWidget = nullptr;
    QLineEdit* passwordLineEdit = nullptr;
};
