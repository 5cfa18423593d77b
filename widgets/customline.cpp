/*
 * Fixes the shadow to Plain, so the line is drawn flat.
 */
#include "widgets/customline.h"

CustomLine::CustomLine(QWidget* parent)
    : QFrame(parent)
{
    setFrameShadow(QFrame::Plain);
}
