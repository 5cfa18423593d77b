#pragma once

class QLabel;
class SvgLabel;

// The membership look of a shown user: the "VIP"/"SVIP" label beside the name and the
// name's colour. The label shows only for members and carries the properties "vipLabel"
// (member) and "svip" (long membership), the name "vip"; long members' names are painted
// in rainbow colours. The skin's sheet styles the properties, so both widgets are polished
// again when a property changed. GUI thread only.
namespace VipLook {

void apply(QLabel* vipLabel, SvgLabel* name, bool vip, bool svip);

} // namespace VipLook
