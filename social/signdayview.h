#pragma once

#include <QWidget>

// Seven day slots of the sign-in streak, each with the experience its day brings (a fixed
// table: 5, 10, 15, 20, 30, 40, 50, then 50 for every later day). Below a streak of 7 the
// slots show days 1 to 7; from 7 on the six last signed days and the next one. Signed
// slots are drawn full in the palette's Text colour, the others faint. Fixed 350 x 60.
class SignDayView : public QWidget
{
    Q_OBJECT
public:
    explicit SignDayView(QWidget* parent = nullptr);

    void setSignDay(int days);
    int getSignDay() const { return signDay; }

    // The experience of day number day of a streak; 0 for day 0 or less.
    static int getAddExpr(int day);
    // The day number of the first of the seven slots for a streak.
    static int firstShownDay(int streak);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int signDay = 0;
};
