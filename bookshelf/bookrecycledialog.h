#pragma once
#include "shell/gvdialog.h"
class BookRecycleDialog : public GvDialog
{
    Q_OBJECT
public:
    explicit BookRecycleDialog(QWidget* parent) : GvDialog(parent, Qt::SubWindow | Qt::FramelessWindowHint) {}
};
