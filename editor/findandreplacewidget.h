#pragma once

#include "widgets/initwidget.h"

class QLabel;
class QLineEdit;
class QPushButton;
class SvgPushButton;
class SvgToolButton;

// The find-and-replace bar of an editor page, shown above its chapter editors. It only
// turns what the user does into signals; the page connects them to the current tab's
// editor, which marks, searches and replaces, and reports its match count back through
// setFindCount().
//
// - The search field's text goes out as searchTextChanged while the bar is shown; showing
//   the bar sends the field's text and focuses the field, hiding it sends an empty text
//   (the editor drops its marks) and then onHide().
// - "向下查找"/"向上查找" send searchText(up, false); "替换"/"全部替换" send
//   replace(the replace field's text, all); "关闭" hides the bar.
// - The fields keep their texts while the bar is hidden. Return in a field does nothing.
//
// The buttons are connected on the first show (init()). GUI thread only.
class FindAndReplaceWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit FindAndReplaceWidget(QWidget* parent = nullptr);

    void setVisible(bool visible) override;
    // Shows "<count> 个结果".
    void setFindCount(int count);
    // Fills the search field and sends its text (an empty one while the bar is hidden).
    void setSearchText(const QString& text);

signals:
    void onHide();
    void searchTextChanged(const QString& text);
    void searchText(bool up, bool includeCurrent);
    void replace(const QString& text, bool all);

protected:
    void init() override;

private:
    QString shownSearchText() const;

    QLineEdit* searchEdit;
    QLineEdit* replaceEdit;
    SvgPushButton* searchDown;
    SvgPushButton* searchUp;
    QLabel* searchCount;
    SvgToolButton* closeButton;
    QPushButton* replaceButton;
    QPushButton* replaceAll;
};
