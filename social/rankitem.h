#pragma once

#include "widgets/initwidget.h"

class QLabel;
class RoundImageView;
class SvgLabel;

// One row of a ranking list: the place ("--" below 1), the user's avatar and name from the
// profile cache with the membership look, and the count in its format ("%1 字",
// "LV %1"). A user missing from the cache shows the default head and no name. The name is
// shown as plain text. A click on the avatar of a user id above 0 opens that user's
// profile. setData() before the first show only stores; the first show draws. Nothing is
// fetched from the service here (only the head image, once, when not on disk).
// GUI thread only.
class RankItem : public InitWidget
{
    Q_OBJECT
public:
    explicit RankItem(QWidget* parent);
    ~RankItem() override;

    void setData(qint64 userId, int rankNum, qint64 count, const QString& countFormat);
    void showData();

    qint64 getUserId() const { return userId; }

protected:
    void init() override;

private:
    void setupUi();
    void showUserDetail();

    QLabel* rankNumLabel = nullptr;
    RoundImageView* userImgView = nullptr;
    SvgLabel* userName = nullptr;
    QLabel* vipLabel = nullptr;
    QLabel* countLabel = nullptr;
    qint64 userId = 0;
    int rankNum = 0;
    qint64 count = 0;
    QString countFormat = QStringLiteral("%1");
};
