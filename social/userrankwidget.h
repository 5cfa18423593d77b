#pragma once

#include "widgets/initwidget.h"

class RankWidget;

// The home page's rankings page: three ranking lists side by side, words today, words
// in total and level. Each list loads on its first show. The page's sheet
// (":/res/skin/mainwindow/page/main/userrank.qss") is set on the first show and follows
// the skin switches. GUI thread only.
class UserRankWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit UserRankWidget(QWidget* parent);
    ~UserRankWidget() override;

    RankWidget* rankWidget(int type) const;

protected:
    void init() override;

private:
    void setupUi();

    RankWidget* dayCountRankWidget = nullptr;
    RankWidget* allCountRankWidget = nullptr;
    RankWidget* expRankWidget = nullptr;
};
