/*
 * Builds the panel in two stages and turns its controls into settings, bus events and signals. The
 * constructor lays out the fixed parts; the first show adds the function buttons, loads the
 * switches and makes the connections. From then on a toggled switch goes through the settings to
 * the bus, while the hide and whole-book search buttons are passed on as the panel's own signals.
 * Masking sensitive words goes to the bus after a confirmation.
 */
#include "editor/morefunctionswidget.h"

#include "books/onebook.h"
#include "core/bus.h"
#include "core/constants.h"
#include "core/gvsettings.h"
#include "shell/basedialog.h"
#include "widgets/customcheckbox.h"
#include "widgets/flowlayout.h"
#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString SETTINGS_GROUP = QStringLiteral("EditPage");

// The object name is the handle for style sheets and lookups; it need not equal the settings key,
// which connectSwitch() takes separately. Without a focus policy a click leaves the keyboard focus
// where it was, for instance in the text being written.
CustomCheckBox* switchBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* box = new CustomCheckBox(parent);
    box->setObjectName(name);
    box->setFixedHeight(30);
    box->setFocusPolicy(Qt::NoFocus);
    box->setTristate(false);
    box->setText(text);
    return box;
}

} // namespace

MoreFunctionsWidget::MoreFunctionsWidget(const QSharedPointer<OneBook>& book, QWidget* parent)
    : QFrame(parent), book(book)
{
    setObjectName(QStringLiteral("MoreFunctionsWidget"));
    resize(260, 405);
    setWindowTitle(QStringLiteral("MoreFunctionsWidget"));

    widgetLayout = new QVBoxLayout(this);
    widgetLayout->setObjectName(QStringLiteral("widgetLayout"));
    widgetLayout->setSpacing(0);
    widgetLayout->setContentsMargins(0, 0, 0, 10);

    auto* toolLayout = new QHBoxLayout();
    toolLayout->setObjectName(QStringLiteral("toolLayout"));
    toolLayout->setSpacing(0);
    toolLayout->setContentsMargins(5, 5, 5, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    toolLayout->addStretch();
    hideButton = new SvgPushButton(this);
    hideButton->setObjectName(QStringLiteral("hideButton"));
    hideButton->setFixedSize(24, 24);
    hideButton->setToolTip(QStringLiteral("隐藏"));
    hideButton->setSvgFile(QStringLiteral(":/res/svg/ic_back.svg"));
    toolLayout->addWidget(hideButton);
    widgetLayout->addLayout(toolLayout);

    // Holds the place of the function buttons until the first show.
    flowSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // This is item 1 of the layout, between the tool row (0) and the divider (2). showEvent()
    // inserts the flow layout at that same index, so an item added above it here must shift the
    // index there.
    widgetLayout->addItem(flowSpacer);

    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(5);
    widgetLayout->addWidget(divider);

    focusMode = switchBox(this, QStringLiteral("focusMode"), QStringLiteral("专注模式"));
    widgetLayout->addWidget(focusMode);
    autoSensitive = switchBox(this, QStringLiteral("autoSensitive"), QStringLiteral("实时敏感词检测"));
    widgetLayout->addWidget(autoSensitive);

    auto* autoDialogCompleteLayout = new QHBoxLayout();
    autoDialogCompleteLayout->setObjectName(QStringLiteral("autoDialogCompleteLayout"));
    autoDialogCompleteLayout->setSpacing(0);
    autoDialogCompleteTipButton = new SvgToolButton(this);
    autoDialogCompleteTipButton->setObjectName(QStringLiteral("autoDialogCompleteTipButton"));
    autoDialogCompleteTipButton->setSvgFile(QStringLiteral(":/res/svg/ic_msg.svg"));
    autoDialogCompleteLayout->addWidget(autoDialogCompleteTipButton);
    autoDialogComplete = switchBox(this, QStringLiteral("autoDialogComplete"), QStringLiteral("对话标点自动补全"));
    autoDialogComplete->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    autoDialogCompleteLayout->addWidget(autoDialogComplete);
    widgetLayout->addLayout(autoDialogCompleteLayout);

    // Has no settings key and no connection in showEvent(), so enabling it alone would store and
    // post nothing.
    autoUpload = switchBox(this, QStringLiteral("autoUpload"), QStringLiteral("闲置时自动上传云端"));
    autoUpload->setEnabled(false);
    widgetLayout->addWidget(autoUpload);

    widgetLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The closing spacer is the one item with a stretch factor, so spare height gathers below the
    // switches rather than between them.
    widgetLayout->setStretch(widgetLayout->count() - 1, 1);
}

SvgToolButton* MoreFunctionsWidget::createToolButton(const QString& text, const QString& svgFile, bool checkable)
{
    auto* button = new SvgToolButton(this);
    button->setFixedSize(70, 60);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setText(text);
    // The icon size first: the SVG is rendered at the size the button has when it is set.
    button->setIconSize(QSize(24, 24));
    button->setSvgFile(svgFile);
    button->setCheckable(checkable);
    return button;
}

void MoreFunctionsWidget::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (initialized) {
        return;
    }
    // Later shows return above; running the rest twice would add a second set of buttons and
    // double the connections, posting each toggle twice.
    initialized = true;

    // removeItem() takes the spacer out of the layout without deleting it, so it is deleted here,
    // and the pointer is cleared because the object is gone.
    widgetLayout->removeItem(flowSpacer);
    delete flowSpacer;
    flowSpacer = nullptr;
    flowLayout = new FlowLayout(5, 5, 5);
    flowLayout->setObjectName(QStringLiteral("flowLayout"));
    // Inserting hands the flow layout to widgetLayout, which makes this panel the parent of the
    // widgets added to it.
    widgetLayout->insertLayout(1, flowLayout);

    SvgToolButton* lock = createToolButton(QStringLiteral("码字锁定"), QStringLiteral(":/res/svg/ic_lock.svg"), true);
    lock->setEnabled(false);
    SvgToolButton* sensitive =
        createToolButton(QStringLiteral("敏感词处理"), QStringLiteral(":/res/svg/ic_search_h.svg"), false);
    SvgToolButton* fullTextSearch =
        createToolButton(QStringLiteral("全书检索"), QStringLiteral(":/res/svg/ic_full_text_search.svg"), false);
    flowLayout->addWidget(lock);
    flowLayout->addWidget(sensitive);
    flowLayout->addWidget(fullTextSearch);

    connect(hideButton, &SvgPushButton::clicked, this, &MoreFunctionsWidget::onHideButton);
    connect(sensitive, &SvgToolButton::clicked, this, &MoreFunctionsWidget::dealSensitive);
    connect(fullTextSearch, &SvgToolButton::clicked, this, &MoreFunctionsWidget::onBookFullTextSearch);
    connect(autoDialogCompleteTipButton, &SvgToolButton::clicked, this,
            &MoreFunctionsWidget::showAutoDialogCompleteTip);
    // The settings key of the second switch, "checkSensitive", differs from its object name. The
    // first two switches share one event, so its receivers can't tell from the id which of them
    // changed.
    connectSwitch<EVENT_TEXT_STYLE_CHANGED>(focusMode, QStringLiteral("focusMode"));
    connectSwitch<EVENT_TEXT_STYLE_CHANGED>(autoSensitive, QStringLiteral("checkSensitive"));
    connectSwitch<EVENT_EDIT_CONFIG_CHANGED>(autoDialogComplete, QStringLiteral("autoDialogComplete"));
}

// The event id is a template argument because Bus::post() takes it at compile time. The definition
// can stay in this source file, since the calls in showEvent() are what instantiate it.
template <int Event>
void MoreFunctionsWidget::connectSwitch(CustomCheckBox* box, const QString& key)
{
    // A switch that was never stored reads as on. The key is captured by value below, as the
    // handler outlives this call.
    box->setChecked(GvSettings::getAppSetting(SETTINGS_GROUP, key, true).toBool());
    connect(box, &CustomCheckBox::toggled, this, [key](bool checked) {
        // Stored first: receivers read the new value from the settings.
        GvSettings::setAppSetting(SETTINGS_GROUP, key, checked);
        Bus::post<Event>(checked);
    });
}

void MoreFunctionsWidget::dealSensitive()
{
    // The confirmation returns its answer directly, so other events can run while it is open and
    // delete this panel. The QPointer then becomes null, and the local shared pointer keeps the
    // book alive until the post has returned, without reading the member of a deleted panel.
    const QPointer<MoreFunctionsWidget> self(this);
    const QSharedPointer<OneBook> shownBook = book;
    const bool sure = BaseDialog::confirm(
        window(), QStringLiteral("敏感词处理"),
        QStringLiteral("是否处理当前编辑的章节的敏感词？\n系统将会在敏感词中间自动添加字符进行隔离。\n"
                       "如：“敏感词”将被替换为“敏.感.词”。"));
    // The page, and the panel with it, may have closed while the question was open.
    if (sure && self) {
        Bus::post<EVENT_DEAL_SENSITIVE>(shownBook.data());
    }
}

void MoreFunctionsWidget::showAutoDialogCompleteTip()
{
    BaseDialog* dialog =
        BaseDialog::notice(window(), QStringLiteral("对话标点自动补全"), Constants::STRING_AUTO_DIALOG_COMPLETE_TIP);
    // show() returns at once, so the dialog has to outlive this method; it deletes itself when it
    // is closed by whatever button or key.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
}
