#pragma once

#include "widgets/gvwidgets_global.h"
#include "widgets/pasteguard.h"

#include <QPlainTextEdit>

// A plain text edit whose height follows its text, between its minimum and maximum
// height. The height limits are only stored here (they bound the adapted height); the
// size setters apply their widths to the widget.
class GVWIDGETS_EXPORT AdaptiveHeightPlainEdit : public PasteGuard<QPlainTextEdit>
{
    Q_OBJECT
public:
    explicit AdaptiveHeightPlainEdit(QWidget* parent = nullptr);
    explicit AdaptiveHeightPlainEdit(const QString& text, QWidget* parent = nullptr);

    void adaptHeight();
    void setMaximumHeight(int height);
    void setMinimumHeight(int height);
    void setMaximumSize(const QSize& size);
    void setMinimumSize(const QSize& size);

private:
    int minHeight;
    int maxHeight;
};
