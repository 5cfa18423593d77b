#pragma once

#include "shell/iconnote.h"

#include <QWidget>

// An empty-state note (the empty picture above a text) centred on its parent widget. The
// "showBackground" property lets style sheets give it a background. The caller hides or
// deletes it.
class EmptyDialog : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyDialog(QWidget* parent);

    static EmptyDialog* showEmpty(QWidget* parent, const QString& text, bool showBackground);
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconNote note{QStringLiteral(":res/svg/ic_empty.svg")};
    QString text;
};
