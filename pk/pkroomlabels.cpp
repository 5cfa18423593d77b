/*
 * Writes the texts PkRoomTexts makes for a room into the labels and shows the icons that suit it.
 */
#include "pk/pkroomlabels.h"

#include "pksession/pkroomtexts.h"

#include <QLabel>

void PkRoomLabels::show(const PkRoom& room) const
{
    number->setText(PkRoomTexts::numberText(room));
    kind->setText(PkRoomTexts::kindText(room));
    target->setText(PkRoomTexts::targetText(room));
    members->setText(PkRoomTexts::membersText(room));
    state->setText(PkRoomTexts::stateText(room));
    lock->setVisible(room.isLock());
    // A limit other than 1 or 2 shows both device icons.
    computer->setVisible(room.equipmentLimit() != 1);
    phone->setVisible(room.equipmentLimit() != 2);
}
