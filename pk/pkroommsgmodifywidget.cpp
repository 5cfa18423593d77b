/*
 * Edits a PK room's settings by writing the user's input straight into one record. Construction
 * builds the widgets, fills the record with start values and connects the handlers; init() then
 * shows that record through setPkRoom(). Button groups report clicks only, so checking a button
 * from code writes nothing, whereas the spin box and the line edits also report changes made by
 * code. prepareToSend() is static and works on the caller's room, not on the form's record.
 */
#include "pk/pkroommsgmodifywidget.h"

#include "core/constants.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

namespace {

// Limits of the target in its two units. The steps apply to the arrows only, so a typed target
// such as 1234 words is accepted.
constexpr int WORDS_MIN = 500;
constexpr int WORDS_MAX = 10000;
constexpr int WORDS_STEP = 500;
constexpr int MINUTES_MIN = 10;
constexpr int MINUTES_MAX = 120;
constexpr int MINUTES_STEP = 5;
constexpr int MSG_MAX = 30;
// Serves both as the longest password the field takes and as the exact length prepareToSend()
// demands, so the two cannot drift apart.
constexpr int PASSWORD_LENGTH = 6;

// One row of the form: a horizontal layout without spacing, margins 10, 5, 10, 5.
QHBoxLayout* newRow(const char* name)
{
    auto* row = new QHBoxLayout();
    row->setObjectName(QLatin1String(name));
    row->setSpacing(0);
    row->setContentsMargins(10, 5, 10, 5);
    return row;
}

// A row's label: 60 wide, at least 24 high.
QLabel* newRowLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumSize(60, 24);
    label->setMaximumWidth(60);
    return label;
}

// One button of a choice row. The id is more than a handle: it is the value the click handlers
// store in the room, so changing it changes the setting. A minWidth of 0 leaves the width to the
// layout.
struct Choice {
    const char* name;
    QString text;
    int id;
    int minWidth;
};

// Checkable buttons in an exclusive group whose ids are the setting's values, appended
// to the row.
QButtonGroup* newChoices(QWidget* parent, QHBoxLayout* row, const char* groupName, const QList<Choice>& choices)
{
    auto* group = new QButtonGroup(parent);
    group->setObjectName(QLatin1String(groupName));
    group->setExclusive(true);
    // Buttons stand in the order of the list, not of their ids: the type row shows 0, 2, 1, 3.
    for (const Choice& choice : choices) {
        auto* button = new QPushButton(choice.text, parent);
        button->setObjectName(QLatin1String(choice.name));
        button->setCheckable(true);
        button->setMinimumWidth(choice.minWidth);
        group->addButton(button, choice.id);
        row->addWidget(button);
    }
    return group;
}

// Checks the button of that id, or none when the group has no such button.
void select(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all are cleared. Without this, a room with a member limit of 7, for which there is no
    // button, would still show the previous choice.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(false);
    }
    group->setExclusive(true);
}

} // namespace

PkRoomMsgModifyWidget::PkRoomMsgModifyWidget(QWidget* parent)
    : InitWidget(parent)
{
    setupUi();
    onCreate();
}

PkRoomMsgModifyWidget::~PkRoomMsgModifyWidget() = default;

void PkRoomMsgModifyWidget::setupUi()
{
    setObjectName(QStringLiteral("PkRoomMsgModifyWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("PkRoomMsgModifyLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout* typeRow = newRow("roomTypeLayout");
    typeRow->addWidget(newRowLabel(this, "roomTypeLabel", QStringLiteral("房间类型")));
    roomTypeButtonGroup = newChoices(this, typeRow, "roomTypeButtonGroup",
                                     {{"roomTypeWordButton", QStringLiteral("字数"), 0, 0},
                                      {"roomTypeLockWordButton", QStringLiteral("锁定字数"), 2, 0},
                                      {"roomTypeTimeButton", QStringLiteral("时间"), 1, 0},
                                      {"roomTypeLockTimeButton", QStringLiteral("锁定时间"), 3, 0}});
    // Disabling stops clicks only; select() can still check these two when a room of such a type
    // is shown.
    roomTypeButtonGroup->button(2)->setEnabled(false);
    roomTypeButtonGroup->button(3)->setEnabled(false);
    layout->addLayout(typeRow);

    QHBoxLayout* targetRow = newRow("targetLayout");
    targetRow->addWidget(newRowLabel(this, "targetLabel", QStringLiteral("目标")));
    targetSpinBox = new QSpinBox(this);
    targetSpinBox->setObjectName(QStringLiteral("targetSpinBox"));
    targetSpinBox->setRange(WORDS_MIN, WORDS_MAX);
    targetSpinBox->setSingleStep(WORDS_STEP);
    // No handler is connected yet, so this sets the display alone; onCreate() puts the same 2000
    // into the record.
    targetSpinBox->setValue(2000);
    targetSpinBox->setSuffix(QStringLiteral("字"));
    targetSpinBox->setMinimumWidth(80);
    targetRow->addWidget(targetSpinBox);
    QLabel* equipmentLabel = newRowLabel(this, "equipmentLabel", QStringLiteral("设备"));
    equipmentLabel->setIndent(20);
    targetRow->addWidget(equipmentLabel);
    // The ids here are 0 and 2. A room holding another value leaves both buttons unchecked.
    equipmentLimitGroup = newChoices(this, targetRow, "equipmentLimitGroup",
                                     {{"equipmentNoLimitButton", QStringLiteral("不限制"), 0, 75},
                                      {"equipmentOnlyPcButton", QStringLiteral("仅电脑"), 2, 75}});
    targetRow->addStretch(1);
    layout->addLayout(targetRow);

    QHBoxLayout* maxRow = newRow("maxUserCountLayout");
    maxRow->addWidget(newRowLabel(this, "maxUserCountLabel", QStringLiteral("最大人数")));
    maxUserCountButtonGroup = newChoices(this, maxRow, "maxUserCountButtonGroup",
                                         {{"maxUserCount2Button", QStringLiteral("2"), 2, 0},
                                          {"maxUserCount5Button", QStringLiteral("5"), 5, 0},
                                          {"maxUserCount10Button", QStringLiteral("10"), 10, 0},
                                          {"maxUserCount20Button", QStringLiteral("20"), 20, 0}});
    layout->addLayout(maxRow);

    QHBoxLayout* msgRow = newRow("msgLayout");
    msgRow->addWidget(newRowLabel(this, "msgLabel", QStringLiteral("附加信息")));
    msgLineEdit = new QLineEdit(this);
    msgLineEdit->setObjectName(QStringLiteral("msgLineEdit"));
    // The limit also holds for text set from code: a longer message is cut to 30 characters when
    // setPkRoom() puts it in the field.
    msgLineEdit->setMaxLength(MSG_MAX);
    msgRow->addWidget(msgLineEdit);
    layout->addLayout(msgRow);

    QHBoxLayout* chatRow = newRow("pkAllowChatLayout");
    chatRow->addWidget(newRowLabel(this, "pkAllowChatLabel", QStringLiteral("拼字聊天")));
    allowChatButtonGroup = newChoices(this, chatRow, "allowChatButtonGroup",
                                      {{"pkAllowChatYesButton", QStringLiteral("允许"), 1, 75},
                                       {"pkAllowChatNoButton", QStringLiteral("不允许"), 0, 75}});
    chatRow->addStretch(1);
    layout->addLayout(chatRow);

    QHBoxLayout* publicRow = newRow("publicRoomLayout");
    publicRow->addWidget(newRowLabel(this, "publicLabel", QStringLiteral("是否公开")));
    publicRoomButtonGroup = newChoices(this, publicRow, "publicRoomButtonGroup",
                                       {{"publicRoomButton", QStringLiteral("公开房间"), 0, 75},
                                        {"privateRoomButton", QStringLiteral("私人房间"), 1, 75}});
    publicRow->addStretch(1);
    layout->addLayout(publicRow);

    // The password row is a widget of its own, not a bare layout like the other rows, so that
    // showPassword() can hide label and field together.
    passwordWidget = new QWidget(this);
    passwordWidget->setObjectName(QStringLiteral("passwordWidget"));
    auto* passwordLayout = new QHBoxLayout(passwordWidget);
    passwordLayout->setObjectName(QStringLiteral("passwordLayout"));
    passwordLayout->setSpacing(0);
    passwordLayout->setContentsMargins(10, 5, 10, 5);
    // The row's object names keep the spelling the form has always had ("passwrod").
    passwordLayout->addWidget(newRowLabel(passwordWidget, "passwrodLabel", QStringLiteral("房间密码")));
    passwordLineEdit = new QLineEdit(passwordWidget);
    passwordLineEdit->setObjectName(QStringLiteral("passwrodLineEdit"));
    passwordLineEdit->setMaxLength(PASSWORD_LENGTH);
    passwordLayout->addWidget(passwordLineEdit);
    layout->addWidget(passwordWidget);

    layout->addStretch(1);
}

void PkRoomMsgModifyWidget::onCreate()
{
    // These choices must agree with the values written to the record below, because checking a
    // button from code does not reach the handlers.
    select(roomTypeButtonGroup, 0);
    select(equipmentLimitGroup, 0);
    select(maxUserCountButtonGroup, 10);
    select(allowChatButtonGroup, 1);
    select(publicRoomButtonGroup, 0);

    std::srand(unsigned(std::time(nullptr)));
    const QStringList& slogans = Constants::STRING_LIST_INNER_PK_MSG;
    room.setPkType(0);
    room.setPkCount(2000);
    room.setEquipmentLimit(0);
    room.setMaxLen(10);
    // The remainder keeps the index inside the list: with 8 slogans a draw of 21 takes index 5.
    // The list must not be empty, since the remainder by 0 is undefined.
    room.setPkMsg(slogans.at(std::rand() % slogans.size()));
    room.setCanChat(true);
    room.setIsLock(false);
    room.setPassword(QString());

    // Handlers are connected after the start values are in place. The type is stored before the
    // range changes, so a target clamped by the new range is written into a record that already
    // has the matching type.
    connect(roomTypeButtonGroup, &QButtonGroup::idClicked, this, [this](int id) {
        room.setPkType(id);
        applyTargetRange(id);
    });
    connect(targetSpinBox, &QSpinBox::valueChanged, this, [this](int value) { room.setPkCount(value); });
    connect(equipmentLimitGroup, &QButtonGroup::idClicked, this, [this](int id) { room.setEquipmentLimit(id); });
    connect(maxUserCountButtonGroup, &QButtonGroup::idClicked, this, [this](int id) { room.setMaxLen(id); });
    connect(msgLineEdit, &QLineEdit::textChanged, this, [this](const QString& text) { room.setPkMsg(text); });
    connect(allowChatButtonGroup, &QButtonGroup::idClicked, this, [this](int id) { room.setCanChat(id != 0); });
    // Id 1 is the private room: it sets the lock and reveals the password row. Going back to 0
    // hides the row but leaves its text alone.
    connect(publicRoomButtonGroup, &QButtonGroup::idClicked, this, [this](int id) {
        room.setIsLock(id != 0);
        showPassword(id != 0);
    });
    connect(passwordLineEdit, &QLineEdit::textChanged, this, [this](const QString& text) { room.setPassword(text); });
    passwordWidget->hide();
}

void PkRoomMsgModifyWidget::init()
{
    // Brings the widgets in line with the record. Until this runs, the message field does not yet
    // show the slogan chosen in onCreate().
    setPkRoom(PkRoom(room));
}

void PkRoomMsgModifyWidget::applyTargetRange(int pkType)
{
    // A value outside the new range is clamped, and the change handler writes it.
    if (pkType % 2 != 0) {
        targetSpinBox->setRange(MINUTES_MIN, MINUTES_MAX);
        targetSpinBox->setSingleStep(MINUTES_STEP);
        targetSpinBox->setSuffix(QStringLiteral(" 分钟"));
    } else {
        targetSpinBox->setRange(WORDS_MIN, WORDS_MAX);
        targetSpinBox->setSingleStep(WORDS_STEP);
        targetSpinBox->setSuffix(QStringLiteral(" 字"));
    }
}

void PkRoomMsgModifyWidget::showPassword(bool isLock)
{
    passwordWidget->setVisible(isLock);
}

void PkRoomMsgModifyWidget::setPkRoom(const PkRoom& source)
{
    // The widgets' handlers write into the record while it is shown, so the values come
    // from the argument (a range change may clamp the target on its way).
    const PkRoom shown(source);
    // The whole record is taken over first, so values without a widget here, such as the room's
    // id, are still there when getPkRoom() hands it out.
    room = shown;
    select(roomTypeButtonGroup, shown.pkType());
    // The range must be set before the target. Showing a room of 30 minutes on a form at 2000
    // words first clamps the box to 120, which the handler stores, and then setValue() puts 30 in
    // both. The other way round, 30 would be raised to 500.
    applyTargetRange(shown.pkType());
    targetSpinBox->setValue(shown.pkCount());
    select(equipmentLimitGroup, shown.equipmentLimit());
    select(maxUserCountButtonGroup, shown.maxLen());
    msgLineEdit->setText(shown.pkMsg());
    select(allowChatButtonGroup, shown.canChat() ? 1 : 0);
    select(publicRoomButtonGroup, shown.isLock() ? 1 : 0);
    // Done explicitly, as select() above does not trigger the click handler that shows or hides
    // the row.
    showPassword(shown.isLock());
    passwordLineEdit->setText(shown.password());
}

PkRoom PkRoomMsgModifyWidget::getPkRoom() const
{
    // The caller gets a copy, so blanking its password in prepareToSend() leaves the one typed in
    // the form.
    return room;
}

QString PkRoomMsgModifyWidget::prepareToSend(PkRoom& room)
{
    // The message is checked first: a private room lacking both a message and a full password gets
    // the refusal about the message. A refused room is returned unchanged.
    if (room.pkMsg().isEmpty()) {
        return QStringLiteral("请输入附加信息");
    }
    // Applies to private rooms only; a half-typed password left over in a public room does not
    // hold it back.
    if (room.isLock() && room.password().size() != PASSWORD_LENGTH) {
        return QStringLiteral("请输入6位密码");
    }
    if (!room.isLock()) {
        room.setPassword(QString());
    }
    return QString();
}
