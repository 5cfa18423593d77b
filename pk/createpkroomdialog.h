#pragma once

#include "shell/gvdialog.h"

class PkRoomMsgModifyWidget;
class QPushButton;

// "创建拼字房间": the room form in an in-window dialog over the opener's window, which
// creates a room with its settings. "创建房间" checks the form (message given, a private
// room's password of 6 characters), then sends it; while the request runs a loading note
// covers the dialog. The PK session takes the user into the created room; the dialog is
// then accepted; on a refusal or a failure an error toast shows on the dialog and the form
// keeps its values. A reply that finds the dialog gone does nothing more. A click on the shade does not close it. The opener
// builds a new dialog for every creation (a new form, a new random slogan) and deletes it
// afterwards. GUI thread only.
class CreatePkRoomDialog : public GvDialog
{
    Q_OBJECT
public:
    explicit CreatePkRoomDialog(QWidget* parent);
    ~CreatePkRoomDialog() override;

    PkRoomMsgModifyWidget* roomForm() const { return pkRoomMsgWidget; }
    void createRoom();

protected:
    void init() override;

private:
    void setupUi();

    PkRoomMsgModifyWidget* pkRoomMsgWidget = nullptr;
    QPushButton* createRoomButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
