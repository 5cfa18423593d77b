/*
 * Shows a user's membership through widget properties that style sheet rules can select on, and
 * through the name's rainbow colour.
 */
#include "social/viplook.h"

#include "widgets/svglabel.h"

#include <QStyle>

namespace {

// Sets the properties; a widget already polished is polished again when one changed.
void setStyleProperties(QWidget* widget, const QList<QPair<const char*, bool>>& properties)
{
    bool changed = false;
    for (const auto& [name, value] : properties) {
        const QVariant old = widget->property(name);
        // An unset property reads as invalid, and its toBool() is false. Without isValid() a first
        // value of false would never be stored, and a sheet rule for "false" would not match.
        if (!old.isValid() || old.toBool() != value) {
            widget->setProperty(name, value);
            changed = true;
        }
    }
    // Qt matches property selectors when it polishes a widget, not when a property changes. A
    // widget not yet polished picks the values up at its first polish.
    if (changed && widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace

void VipLook::apply(QLabel* vipLabel, SvgLabel* name, bool vip, bool svip)
{
    vipLabel->setVisible(vip);
    vipLabel->setText(svip ? QStringLiteral("SVIP") : QStringLiteral("VIP"));
    setStyleProperties(vipLabel, {{"vipLabel", vip}, {"svip", svip}});
    setStyleProperties(name, {{"vip", vip}});
    name->setShowRainbowColor(svip);
}
