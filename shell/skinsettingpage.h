#pragma once

#include <QWidget>

class QButtonGroup;

// The skin page of the settings window: one 100 x 50 button per skin ("默认", "夜间"),
// the stored skin's checked. Choosing another switches the program's skin (stored, and
// every window restyles) and says so: "修改…皮肤成功", or "修改…皮肤失败" when the skin's
// file cannot be loaded (the stored skin then stays). GUI thread only.
class SkinSettingPage : public QWidget
{
    Q_OBJECT
public:
    explicit SkinSettingPage(QWidget* parent = nullptr);

private:
    void changeSkin(int id, bool checked);

    QButtonGroup* skinButtonGroup;
};
