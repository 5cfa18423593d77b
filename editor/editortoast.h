#pragma once

#include <QString>

class QWidget;

// The chapter editor's error notice on a widget (top centre, 4000 ms).
void showEditorErrorToast(QWidget* parent, const QString& text);
