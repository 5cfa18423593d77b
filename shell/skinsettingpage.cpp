/*
 * Offers one checkable button per skin label and changes the skin when another is chosen. The
 * button's id is the label's index, which is also the number given to SkinManager, so the group
 * needs no separate table.
 */
#include "shell/skinsettingpage.h"

#include "core/ui/skinmanager.h"
#include "shell/toastdialog.h"
#include "widgets/flowlayout.h"

#include <QButtonGroup>
#include <QPushButton>

SkinSettingPage::SkinSettingPage(QWidget* parent)
    : QWidget(parent), skinButtonGroup(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("SkinSettingPage"));
    auto* layout = new FlowLayout(this, 10, 10, 10);
    skinButtonGroup->setExclusive(true);
    for (int id = 0; id < SkinManager::SKIN_LABEL.size(); ++id) {
        auto* button = new QPushButton(SkinManager::SKIN_LABEL.at(id), this);
        button->setFixedSize(100, 50);
        button->setCheckable(true);
        layout->addWidget(button);
        skinButtonGroup->addButton(button, id);
    }
    // Checked before the signal is connected, so opening the page does not change the skin; an
    // index without a button leaves all unchecked.
    if (QAbstractButton* current = skinButtonGroup->button(SkinManager::getSkinIndex())) {
        current->setChecked(true);
    }
    connect(skinButtonGroup, &QButtonGroup::idToggled, this, &SkinSettingPage::changeSkin);
}

void SkinSettingPage::changeSkin(int id, bool checked)
{
    // The button being switched off reports too.
    if (!checked) {
        return;
    }
    const QString label = skinButtonGroup->button(id)->text();
    if (SkinManager::ChangeSkin(id)) {
        ToastDialog::info(this, QStringLiteral("修改%1皮肤成功").arg(label));
    } else {
        ToastDialog::error(this, QStringLiteral("修改%1皮肤失败").arg(label));
    }
}
