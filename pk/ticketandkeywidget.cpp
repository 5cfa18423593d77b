/*
 * Shows the user's ticket and key counts and runs the dialogs that spend them. The constructor
 * builds the widgets and subscribes to user changes; init fills the counts and connects the
 * buttons. Both actions take one path: check the stored user's holding, ask through askText, turn
 * the text into a number, then refuse it with a toast or hand a service call to request. No action
 * changes a count itself: after setup only setMsg writes the labels, from the stored user.
 */
#include "pk/ticketandkeywidget.h"

#include "core/bus.h"
#include "core/constants.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "widgets/svglabel.h"
#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Smallest holdings that let each action start. The refusal toasts spell out 50 and 10 in their
// own text, so a change here needs the same change there.
constexpr qint64 GIVE_MIN_TICKETS = 50;
constexpr qint64 TRANSFORM_MIN_KEYS = 10;

// One count column: the icon and title centred, the count row, the action button centred.
QVBoxLayout* countColumn(QWidget* panel, const char* layoutName, const char* titleWidgetName,
                         const char* titleLayoutName, const char* imgName, const QString& svg, const char* labelName,
                         const QString& title)
{
    // The column has no parent until setupUi adds it to the main layout. The caller appends the
    // count and the button below the title.
    auto* column = new QVBoxLayout();
    column->setObjectName(QString::fromLatin1(layoutName));
    column->setSpacing(0);
    column->setContentsMargins(0, 5, 0, 0);
    auto* titleWidget = new QWidget(panel);
    titleWidget->setObjectName(QString::fromLatin1(titleWidgetName));
    auto* titleLayout = new QHBoxLayout(titleWidget);
    titleLayout->setObjectName(QString::fromLatin1(titleLayoutName));
    titleLayout->setSpacing(2);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* img = new SvgLabel(titleWidget);
    img->setObjectName(QString::fromLatin1(imgName));
    img->setFixedSize(16, 16);
    img->setSvgFile(svg);
    titleLayout->addWidget(img);
    auto* label = new QLabel(title, titleWidget);
    label->setObjectName(QString::fromLatin1(labelName));
    titleLayout->addWidget(label);
    column->addWidget(titleWidget, 0, Qt::AlignHCenter);
    return column;
}

SvgPushButton* actionButton(QWidget* panel, const char* name, const QString& text)
{
    auto* button = new SvgPushButton(panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setFixedSize(60, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TicketAndKeyWidget::TicketAndKeyWidget(QWidget* parent)
    : InitWidget(parent)
{
    // The labels must exist before the subscription, since an event leads to setMsg, which writes
    // to them.
    setupUi();
    EventBus::getDefault()->subscribe(this, {EVENT_USER_MSG_CHANGED});
}

TicketAndKeyWidget::~TicketAndKeyWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
}

// The 123 texts are placeholders that stay until init calls setMsg.
void TicketAndKeyWidget::setupUi()
{
    setObjectName(QStringLiteral("TicketAndKeyWidget"));
    resize(240, 120);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout->setSpacing(0);

    auto* titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    auto* titleLabel = new QLabel(QStringLiteral("我的道具"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLayout->addWidget(titleLabel);
    tipButton = new SvgToolButton(this);
    tipButton->setObjectName(QStringLiteral("tipButton"));
    tipButton->setSvgFile(QStringLiteral(":/res/svg/ic_msg.svg"));
    tipButton->setToolTip(QStringLiteral("温馨提示"));
    titleLayout->addWidget(tipButton);
    verticalLayout->addLayout(titleLayout);

    auto* mainLayout = new QHBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));

    QVBoxLayout* ticketLayout = countColumn(this, "ticketLayout", "ticketTitleWidget", "ticketTitleLayout", "ticketImg",
                                            QStringLiteral(":/res/svg/ic_ticket.svg"), "ticketLabel",
                                            QStringLiteral("拼字房票"));
    auto* countRow = new QHBoxLayout();
    countRow->setObjectName(QStringLiteral("horizontalLayout"));
    ticketCountLabel = new QLabel(QStringLiteral("123"), this);
    ticketCountLabel->setObjectName(QStringLiteral("ticketCountLabel"));
    ticketCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countRow->addWidget(ticketCountLabel);
    tokenTicketCountLabel = new QLabel(QStringLiteral("123"), this);
    tokenTicketCountLabel->setObjectName(QStringLiteral("tokenTicketCountLabel"));
    tokenTicketCountLabel->setEnabled(false);
    tokenTicketCountLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tokenTicketCountLabel->setIndent(4);
    countRow->addWidget(tokenTicketCountLabel);
    // Stretch 1 gives the count the column's spare height; the key column does the same, which
    // keeps the two columns alike.
    ticketLayout->addLayout(countRow, 1);
    giveButton = actionButton(this, "giveButton", QStringLiteral("赠送他人"));
    ticketLayout->addWidget(giveButton, 0, Qt::AlignHCenter);
    mainLayout->addLayout(ticketLayout);

    QVBoxLayout* keyLayout = countColumn(this, "keyLayout", "keyTitleWidget", "keyTitleLayout", "keyImg",
                                         QStringLiteral(":/res/svg/ic_key.svg"), "keyLabel", QStringLiteral("锁定钥匙"));
    keyCountLabel = new QLabel(QStringLiteral("123"), this);
    keyCountLabel->setObjectName(QStringLiteral("keyCountLabel"));
    keyCountLabel->setAlignment(Qt::AlignCenter);
    keyLayout->addWidget(keyCountLabel, 1);
    transformButton = actionButton(this, "transformButton", QStringLiteral("转换房票"));
    keyLayout->addWidget(transformButton, 0, Qt::AlignHCenter);
    mainLayout->addLayout(keyLayout);

    verticalLayout->addLayout(mainLayout);
}

// Must run once: connect adds a further connection each time, so after a second run one click
// would call its slot twice.
void TicketAndKeyWidget::init()
{
    setMsg();
    connect(tipButton, &SvgToolButton::clicked, this, &TicketAndKeyWidget::showTips);
    connect(giveButton, &SvgPushButton::clicked, this, &TicketAndKeyWidget::giveUserTicket);
    connect(transformButton, &SvgPushButton::clicked, this, &TicketAndKeyWidget::transformKeyToTicket);
}

void TicketAndKeyWidget::onEventBus(int event, void* msg)
{
    // The payload is not needed, because setMsg reads the stored user again.
    Q_UNUSED(msg)
    if (event == EVENT_USER_MSG_CHANGED) {
        setMsg();
    }
}

void TicketAndKeyWidget::setMsg()
{
    const User user = CloudUtil::getLoginUser();
    ticketCountLabel->setText(QString::number(user.pkTicketCount()));
    ticketCountLabel->setToolTip(
        QStringLiteral("拼字房票%1张，代券%2张").arg(user.pkTicketCount()).arg(user.tokenTicketCount()));
    tokenTicketCountLabel->setText(QStringLiteral("%1代券").arg(user.tokenTicketCount()));
    keyCountLabel->setText(QString::number(user.lockCancelCount()));
}

void TicketAndKeyWidget::showTips()
{
    runDialog(BaseDialog::notice(window(), QStringLiteral("温馨提示"), Constants::STRING_TICKET_KEY_TIPS));
}

// A dialog that is not accepted yields no value, which value_or turns into a null string. Callers
// test isNull, not isEmpty, so an accepted text that is empty but not null goes on to the number
// check, reads as 0 and is refused.
QString TicketAndKeyWidget::askText(const QString& title, const QString& content, const QString& text, int minLen,
                                    int maxLen)
{
    return runDialog(BaseDialog::showDialog(window(), title, content, true, text, minLen, maxLen),
                     [](BaseDialog& dialog) { return dialog.getEditText(); })
        .value_or(QString());
}

// Each failed step returns early, so the service is called only once holding, user id and count
// have passed. The first check looks at the tickets held, not the number to give: 49 is refused at
// once, while 50 goes on even if only 1 is to be given.
void TicketAndKeyWidget::giveUserTicket()
{
    if (CloudUtil::getLoginUser().pkTicketCount() < GIVE_MIN_TICKETS) {
        ToastDialog::error(this, QStringLiteral("拼字房票不足 50 张"));
        return;
    }
    const QString idText = askText(QStringLiteral("赠送拼字房票"), QStringLiteral("请输入你要赠送用户的ID号"), QString(), 6, 10);
    if (idText.isNull()) {
        return;
    }
    // toLongLong gives 0 for text that is not a number, so the one test below catches letters as
    // well as zero and negative ids.
    const qint64 userId = idText.toLongLong();
    if (userId <= 0) {
        ToastDialog::error(this, QStringLiteral("请输入正确的用户ID"));
        return;
    }
    const QString countText =
        askText(QStringLiteral("赠送拼字房票"),
                QStringLiteral("赠送给用户ID【%1】，请输入你要赠送的数量(1-20)").arg(userId), QStringLiteral("1"), 1, 2);
    if (countText.isNull()) {
        return;
    }
    // Text that is not a number reads as 0 and fails the range check: 20 passes, 0 and 21 are
    // refused. The prompt above also states the range, so both must change together.
    const int count = countText.toInt();
    if (count < 1 || count > 20) {
        ToastDialog::error(this, QStringLiteral("请输入正确的范围"));
        return;
    }
    request([userId, count](const ReplyCallback& reply) { CloudUtil::giveTicketTo(userId, count, reply); },
            QStringLiteral("赠送成功"), QStringLiteral("赠送失败，%1"));
}

// The number asked for counts token tickets, not keys: by the rate in the prompt, 2 stands for 20
// keys. It is sent as entered, without conversion here.
void TicketAndKeyWidget::transformKeyToTicket()
{
    if (CloudUtil::getLoginUser().lockCancelCount() < TRANSFORM_MIN_KEYS) {
        ToastDialog::error(this, QStringLiteral("锁定钥匙不足 10 张"));
        return;
    }
    const QString countText =
        askText(QStringLiteral("转换房票"),
                QStringLiteral("请输入你要转换为房票代币券的数量\n(锁定钥匙:房票代币券=10:1)"), QStringLiteral("1"), 1, 2);
    if (countText.isNull()) {
        return;
    }
    const int count = countText.toInt();
    if (count <= 0) {
        ToastDialog::error(this, QStringLiteral("转换数量必须大于0"));
        return;
    }
    request([count](const ReplyCallback& reply) { CloudUtil::transformToTicket(count, reply); },
            QStringLiteral("转换成功"), QStringLiteral("转换失败，%1"));
}

// Runs call before returning, while the reply may come later, so the reply callback holds its own
// copies of the texts.
void TicketAndKeyWidget::request(const std::function<void(const ReplyCallback&)>& call, const QString& success,
                                 const QString& failure)
{
    // Both pointers turn null when their object is destroyed, so a late reply can test whether the
    // panel and the loading note still exist.
    QPointer<TicketAndKeyWidget> self(this);
    QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("请求中"));
    call([self, loading, success, failure](bool ok, const QString& message) {
        // Closed before the panel is checked, so the note does not stay open when the panel has
        // gone first.
        if (loading) {
            loading->close();
        }
        // With the panel gone there is no toast, and no refresh is posted either.
        if (!self) {
            return;
        }
        if (ok) {
            ToastDialog::success(self, success);
            // The labels still show the old counts here; they change when setMsg runs on the user
            // change event.
            Bus::post<EVENT_USER_DATA_REFRESH>();
        } else {
            ToastDialog::error(self, failure.arg(message));
        }
    });
}
