#include "catalogue/cataloguetoast.h"

#include <QDebug>
#include <QWidget>

namespace CatalogueToast {

void showError(QWidget* parent, const QString& text)
{
    if (!parent) {
        return;
    }
    // The toast comes with the dialog framework; until it is linked in, the notice is
    // written to the log.
    qWarning().noquote() << "CatalogueToast::showError:" << text;
}

} // namespace CatalogueToast
