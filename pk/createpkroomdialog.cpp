/*
 * Builds the room form with its two buttons and turns a confirmed form into a request to create a
 * PK room. The form's values are copied into a PkRoom, checked, and sent; the reply arrives later,
 * when the dialog may already be gone. On success the dialog is accepted first, and the created
 * room is then announced on the event bus, followed by a request to refresh the user's data. On
 * failure the dialog stays open for another try.
 */
#include "pk/createpkroomdialog.h"

#include "core/bus.h"
#include "core/utils.h"
#include "pk/pkroommsgmodifywidget.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CreatePkRoomDialog::CreatePkRoomDialog(QWidget* parent)
    : GvDialog(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint, false, true)
{
    // The widgets and their object names must exist before the style sheet is applied, so that
    // rules selecting by name can match them.
    setupUi();
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/dialog/createpkroomdialog.qss"));
}

CreatePkRoomDialog::~CreatePkRoomDialog() = default;

void CreatePkRoomDialog::setupUi()
{
    setObjectName(QStringLiteral("CreatePkRoomDialog"));
    resize(380, 370);
    setWindowTitle(QStringLiteral("创建拼字房间"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("CreatePkRoomDialogLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    addTitleBar(layout, QStringLiteral("创建拼字房间"));

    auto* tipLabel = new QLabel(this);
    tipLabel->setObjectName(QStringLiteral("tipLabel"));
    tipLabel->setEnabled(false);
    tipLabel->setWordWrap(true);
    tipLabel->setMargin(10);
    tipLabel->setTextFormat(Qt::RichText);
    tipLabel->setText(QStringLiteral("每次拼字开始时所有成员将会<b>【扣除2张拼字房票】</b>，拼字结束后将会根据排名发放奖励。"
                                     "用户房票不足2张时无法创建和加入拼字房间。"));
    layout->addWidget(tipLabel);

    pkRoomMsgWidget = new PkRoomMsgModifyWidget(this);
    pkRoomMsgWidget->setObjectName(QStringLiteral("pkRoomMsgWidget"));
    pkRoomMsgWidget->setMinimumSize(380, 240);
    // The form has the stretch factor, so it takes the spare height while the tip and the buttons
    // keep theirs.
    layout->addWidget(pkRoomMsgWidget, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setContentsMargins(0, 0, 10, 10);
    buttons->addStretch(1);
    createRoomButton = new QPushButton(QStringLiteral("创建房间"), this);
    createRoomButton->setObjectName(QStringLiteral("createRoomButton"));
    createRoomButton->setMinimumWidth(75);
    buttons->addWidget(createRoomButton);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setMinimumWidth(75);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
}

void CreatePkRoomDialog::init()
{
    connect(cancelButton, &QPushButton::clicked, this, &CreatePkRoomDialog::reject);
    connect(createRoomButton, &QPushButton::clicked, this, &CreatePkRoomDialog::createRoom);
}

void CreatePkRoomDialog::createRoom()
{
    PkRoom room = pkRoomMsgWidget->getPkRoom();
    // An empty string means the room may be sent; any other is the text shown to the user, and no
    // request is made.
    const QString refusal = PkRoomMsgModifyWidget::prepareToSend(room);
    if (!refusal.isEmpty()) {
        ToastDialog::error(this, refusal);
        return;
    }
    // Both are weak pointers because the reply comes after this method has returned. The note is
    // tested separately from the dialog, as it can vanish while the dialog is still there.
    const QPointer<CreatePkRoomDialog> self(this);
    const QPointer<LoadingDialog> loading(LoadingDialog::showLoading(this, QStringLiteral("正在创建拼字房间")));
    CloudUtil::createPkRoom(room, [self, loading](const PkRoom& created, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (loading) {
            loading->close();
        }
        if (!ok) {
            ToastDialog::error(self, QStringLiteral("创建拼字房间失败，") + message);
            return;
        }
        self->accept();
        // The event carries a pointer to this local copy, which ends with the handler: a receiver
        // that needs the room for longer must copy it. From accept() on, the dialog itself is not
        // used.
        PkRoom entered(created);
        Bus::post<EVENT_PK_ENTER_ROOM>(&entered);
        Bus::post<EVENT_USER_DATA_REFRESH>();
    });
}
