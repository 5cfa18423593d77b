#pragma once

#include <QFrame>
#include <QSharedPointer>

class CustomCheckBox;
class FlowLayout;
class OneBook;
class QSpacerItem;
class QVBoxLayout;
class SvgPushButton;
class SvgToolButton;

// The more-functions panel of a book's writing page, beside the catalogue.
//
// - Its switches edit the "EditPage" settings every chapter editor follows: "专注模式"
//   ("focusMode") and "实时敏感词检测" ("checkSensitive") store the new value and then
//   post EVENT_TEXT_STYLE_CHANGED, "对话标点自动补全" ("autoDialogComplete") posts
//   EVENT_EDIT_CONFIG_CHANGED; each payload points at the new value. "闲置时自动上传云端"
//   stays disabled and off.
// - "敏感词处理" asks for a confirmation over the window and, when given, posts
//   EVENT_DEAL_SENSITIVE with the book: that book's editor pages mask the sensitive words
//   of their current chapter.
// - "全书检索" asks the writing page for the whole-book search (onBookFullTextSearch),
//   which belongs to the catalogue's tools; "码字锁定" is shown but disabled.
// - "隐藏" asks the page to show the catalogue again (onHideButton).
//
// The function buttons, the switches' values and every connection are made on the first
// show, the switches set before they are connected, so showing the panel posts nothing.
// GUI thread only.
class MoreFunctionsWidget : public QFrame
{
    Q_OBJECT
public:
    MoreFunctionsWidget(const QSharedPointer<OneBook>& book, QWidget* parent);

    // One function button of the flow: text under a 24 px icon, 70 x 60.
    SvgToolButton* createToolButton(const QString& text, const QString& svgFile, bool checkable);

signals:
    void onHideButton();
    void onBookFullTextSearch();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Posts the event with the switch's new state on each toggle.
    template <int Event>
    void connectSwitch(CustomCheckBox* box, const QString& key);
    void dealSensitive();
    void showAutoDialogCompleteTip();

    QSharedPointer<OneBook> book;
    bool initialized = false;
    QVBoxLayout* widgetLayout;
    QSpacerItem* flowSpacer;
    FlowLayout* flowLayout = nullptr;
    SvgPushButton* hideButton;
    CustomCheckBox* focusMode;
    CustomCheckBox* autoSensitive;
    SvgToolButton* autoDialogCompleteTipButton;
    CustomCheckBox* autoDialogComplete;
    CustomCheckBox* autoUpload;
};
