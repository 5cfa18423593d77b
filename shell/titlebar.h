#pragma once

#include <QFrame>
#include <QList>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class SvgPushButton;

// The custom title strip: a title area on the left and minimise, maximise and close
// buttons on the right. Dragging it moves its parent window, kept inside the visible
// area (the screen for a window, the shade for an in-window dialog); a left double-click
// toggles maximisation when the window allows it.
//
// Which buttons show follows the parent window's flags (setParentWindow) until
// setShowButtons overrides them. The close button asks requireClose() first: a receiver
// that returns true keeps the window open (the opposite sense of InitWidget::requireClose).
// Its sheet is ":/res/skin/titlebar.qss", applied again on a skin change. GUI thread only.
class TitleBar : public QFrame
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);
    // The bar of a dialog or separate window: named "titleBar", 30 px high, with a label
    // "titleLabel" showing title, indented 10 px, for the window's setTitleBar to place.
    TitleBar(QWidget* parent, const QString& title);

    void setParentWindow(QWidget* window);
    void setShowButtons(bool show);
    // The widget or layout takes the title area with stretch 1, replacing the placeholder.
    void setTitleWidget(QWidget* widget);
    void setTitleLayout(QLayout* layout);
    // Appended to the title area with stretch 0.
    void addTitleWidget(QWidget* widget);
    void addTitleLayout(QLayout* layout);
    // Placed in front of the minimise button.
    void insertTitleMenuButton(QWidget* button);
    void setMovable(bool movable);
    // Close, maximise and minimise, in this order.
    QList<QWidget*> getButtons() const;
    // The label of the second constructor, null otherwise.
    QLabel* titleLabel() const;

signals:
    bool requireClose();

public slots:
    void onMinButtonClicked();
    void onMaxButtonClicked();
    void onCloseButtonClicked();
    // The position the parent window may take for target.
    QPoint moveToAllVisible(QPoint target);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void removePlaceholder();
    void setQss();

    QHBoxLayout* titleLayout;
    QLabel* label = nullptr;
    QHBoxLayout* menuButtonsWidgetLayout;
    SvgPushButton* minButton;
    SvgPushButton* maxButton;
    SvgPushButton* closeButton;
    bool dragging = false;
    QWidget* parentWindow = nullptr;
    bool movable = true;
    QList<QWidget*> buttons;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
};
