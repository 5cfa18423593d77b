#pragma once

#include <QString>

class QWidget;

// The failure notices of the catalogue's models and delegates: an error toast on parent,
// at the top centre, for 4000 ms. Nothing shows when parent is gone.
namespace CatalogueToast {

void showError(QWidget* parent, const QString& text);

} // namespace CatalogueToast
