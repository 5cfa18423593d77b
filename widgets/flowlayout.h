#pragma once

#include "widgets/gvwidgets_global.h"

#include <QLayout>
#include <QList>
#include <QStyle>

// Places its items left to right at their preferred sizes and starts a new row when the
// next item would pass the right edge, like words in a line; its height follows from its
// width. A negative spacing lets the style decide.
class GVWIDGETS_EXPORT FlowLayout : public QLayout
{
public:
    FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int horizontalSpacing() const;
    int verticalSpacing() const;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QLayoutItem* takeAt(int index) override;

private:
    // Places the items in rect, or only measures when testOnly; returns the height used.
    int doLayout(const QRect& rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> items;
    int hSpace;
    int vSpace;
};
