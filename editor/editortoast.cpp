#include "editor/editortoast.h"

#include <QDebug>

void showEditorErrorToast(QWidget* parent, const QString& text)
{
    // Until the program's toasts exist the notice goes to the log.
    Q_UNUSED(parent)
    qWarning().noquote() << "ChapterEdit:" << text;
}
