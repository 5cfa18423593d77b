/*
 * Builds one dialog with every part it may need, hides the optional ones and lets static makers
 * switch on the set a use calls for. The shorter makers all end in the longest showDialog(), which
 * applies the setters in an order that matters for the "确定" button. A press on that button goes
 * through onSure(), which checks the text length before accepting, and each change of the text
 * sets the button's enabled state again. The minimum length lives in minLen, while the edit field
 * itself enforces the maximum.
 */
#include "shell/basedialog.h"

#include "shell/titlebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The content keeps the dialog at its 320 px maximum width: 300 plus the margins.
constexpr int CONTENT_WIDTH = 300;
}

BaseDialog::BaseDialog(QWidget* parent)
    : GvDialog(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint, false, true)
{
    setObjectName(QStringLiteral("BaseDialog"));
    resize(320, 180);
    setMaximumWidth(320);
    auto* baseDialogLayout = new QVBoxLayout(this);
    baseDialogLayout->setObjectName(QStringLiteral("baseDialogLayout"));
    baseDialogLayout->setSpacing(0);
    baseDialogLayout->setContentsMargins(0, 0, 0, 0);
    // From here on the layout holds the dialog at its size hint, so showing or hiding a part
    // changes the height and the 180 px above are only a start.
    baseDialogLayout->setSizeConstraint(QLayout::SetFixedSize);

    TitleBar* titleBar = addTitleBar(baseDialogLayout, QStringLiteral("正在导入"));
    titleBar->setShowButtons(false);
    title = titleBar->titleLabel();
    title->setTextFormat(Qt::PlainText);

    auto* centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto* centralLayout = new QVBoxLayout(centralWidget);
    centralLayout->setObjectName(QStringLiteral("centralLayout"));
    centralLayout->setContentsMargins(10, 10, 10, 10);
    content = new QLabel(QStringLiteral("内容"), centralWidget);
    content->setObjectName(QStringLiteral("content"));
    content->setTextFormat(Qt::PlainText);
    // Equal limits fix the width, so a longer text wraps and adds height instead.
    content->setMinimumWidth(CONTENT_WIDTH);
    content->setMaximumWidth(CONTENT_WIDTH);
    content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    centralLayout->addWidget(content);
    progress = new QProgressBar(centralWidget);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setRange(0, 100);
    centralLayout->addWidget(progress);
    editText = new QLineEdit(centralWidget);
    editText->setObjectName(QStringLiteral("editText"));
    centralLayout->addWidget(editText);
    auto* bottonLayout = new QHBoxLayout();
    bottonLayout->setObjectName(QStringLiteral("bottonLayout"));
    bottonLayout->setSpacing(0);
    bottonLayout->addStretch();
    sure = new QPushButton(QStringLiteral("确定"), centralWidget);
    sure->setObjectName(QStringLiteral("sure"));
    // Key_Return is the main Enter key; the keypad's is Key_Enter, which this shortcut doesn't
    // cover.
    sure->setShortcut(QKeySequence(Qt::Key_Return));
    sure->setMinimumWidth(60);
    bottonLayout->addWidget(sure);
    cancel = new QPushButton(QStringLiteral("取消"), centralWidget);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setMinimumWidth(60);
    bottonLayout->addWidget(cancel);
    centralLayout->addLayout(bottonLayout);
    baseDialogLayout->addWidget(centralWidget);

    // With the constructor alone the dialog shows just its title and text; the setters bring in
    // the rest.
    progress->hide();
    editText->hide();
    cancel->hide();
    sure->hide();
    connect(cancel, &QPushButton::clicked, this, &BaseDialog::reject);
    connect(sure, &QPushButton::clicked, this, &BaseDialog::onSure);
    connect(editText, &QLineEdit::textChanged, this, &BaseDialog::onEditTextChanged);
}

BaseDialog* BaseDialog::showDialog(QWidget* parent, const QString& title, const QString& content, bool sureVisible,
                                   bool cancelVisible, bool progressVisible, float progress, bool editVisible,
                                   const QString& editText, int minLen, int maxLen)
{
    auto* dialog = new BaseDialog(parent);
    dialog->setTitle(title);
    dialog->setContent(content);
    dialog->setProgressVisible(progressVisible);
    dialog->setProgress(progress);
    dialog->setEditVisible(editVisible);
    // A text that isn't empty fires textChanged, so onEditTextChanged() runs already here, with
    // minLen still at its initial 1.
    dialog->setEditText(editText);
    // Has to follow setEditText(), which may have enabled the button: the visible flag gets the
    // last word, so a hidden button ends up disabled.
    dialog->setSureVisible(sureVisible);
    dialog->setCancelVisible(cancelVisible);
    dialog->setMinLen(minLen);
    // Coming after the text, this also cuts a preset that is too long: "abcdef" with a maximum of
    // 4 becomes "abcd".
    dialog->setMaxLen(maxLen);
    return dialog;
}

BaseDialog* BaseDialog::showDialog(QWidget* parent, const QString& title, const QString& content, bool editVisible,
                                   const QString& editText, int minLen, int maxLen)
{
    return showDialog(parent, title, content, true, true, false, 0, editVisible, editText, minLen, maxLen);
}

BaseDialog* BaseDialog::showDialog(QWidget* parent, const QString& title, const QString& content, float progress)
{
    // The 1 and 100 merely fill the length arguments; onSure() ignores the minimum while the edit
    // field is hidden.
    return showDialog(parent, title, content, false, false, true, progress, false, QString(), 1, 100);
}

BaseDialog* BaseDialog::notice(QWidget* parent, const QString& title, const QString& content)
{
    return showDialog(parent, title, content, true, false, false, 0, false, QString(), 1, 100);
}

BaseDialog* BaseDialog::confirmation(QWidget* parent, const QString& title, const QString& content)
{
    return showDialog(parent, title, content, true, true, false, 0, false, QString(), 1, 100);
}

bool BaseDialog::confirm(QWidget* parent, const QString& title, const QString& content, const QPoint& pos)
{
    BaseDialog* dialog = confirmation(parent, title, content);
    // The position has to be known before runDialog() shows the dialog.
    dialog->setShowPos(pos);
    return runDialog(dialog);
}

QString BaseDialog::getEditText() const
{
    // Returns the text untrimmed, and a preset text even if the field was never shown.
    return editText->text();
}

void BaseDialog::setTitle(const QString& text)
{
    title->setText(text);
}

void BaseDialog::setContent(const QString& text)
{
    content->setText(text);
}

void BaseDialog::setProgressVisible(bool visible)
{
    progress->setVisible(visible);
}

void BaseDialog::setProgress(float value)
{
    // The fraction is cut off, so 99.9 shows as 99 and the bar is full only at 100. QProgressBar
    // ignores values outside its range and keeps the previous one.
    progress->setValue(int(value));
}

void BaseDialog::setSureVisible(bool visible)
{
    sure->setVisible(visible);
    // Enables the button without looking at the text length; a later edit or press applies the
    // minimum.
    sure->setEnabled(visible);
}

void BaseDialog::setCancelVisible(bool visible)
{
    cancel->setVisible(visible);
    cancel->setEnabled(visible);
}

void BaseDialog::setEditVisible(bool visible)
{
    editText->setVisible(visible);
    if (visible) {
        // Works before the dialog is shown too: Qt remembers the field and gives it the focus once
        // the window becomes active.
        editText->setFocus();
    }
}

void BaseDialog::setEditText(const QString& text)
{
    editText->setText(text);
}

void BaseDialog::setMinLen(int value)
{
    // The current text isn't checked again; the new minimum counts from the next edit or press.
    minLen = value;
}

void BaseDialog::setMaxLen(int maxLen)
{
    editText->setMaxLength(maxLen);
}

void BaseDialog::onSure()
{
    // isHidden() asks about the field's own state, while isVisible() would also depend on the
    // dialog being shown. With a minimum of 3 and the text "ab", the press only disables the
    // button; typing "c" enables it again and the next press accepts. Lengths are in UTF-16 units,
    // so an emoji counts as at least 2.
    if (!editText->isHidden() && editText->text().length() < minLen) {
        sure->setEnabled(false);
        return;
    }
    accept();
}

void BaseDialog::onEditTextChanged(const QString& text)
{
    // Typing and setEditText() both lead here, even while the field is hidden.
    sure->setEnabled(text.length() >= minLen);
}
