// Writes pictures of the widget library's widgets in known states and the sheet of every
// icon at 16, 24 and 32 px in both skins' colours, for a person to look at.
#include "tests/shots/shots.h"
#include "tests/widgets/tabtestmodel.h"
#include "tests/widgets/testphoto.h"

#include "tests/core/iconsheet.h"

#include "widgets/curvechartview.h"
#include "widgets/customcheckbox.h"
#include "widgets/customline.h"
#include "widgets/elidedlabel.h"
#include "widgets/emptywidget.h"
#include "widgets/flowlayout.h"
#include "widgets/imagecropview.h"
#include "widgets/opacitybutton.h"
#include "widgets/rotatebutton.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"
#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"
#include "widgets/svgutils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {


// The kind of rules the program's skin gives these widgets.
const char* const skin = R"(
    QWidget#gallery { background: rgb(252,253,255); }
    RoundImageView { color: rgba(200,200,200,200); }
    CustomLine { color: rgba(0,10,30,15); }
    SvgPushButton, SvgToolButton { border: none; background: transparent; color: rgb(60,60,60); font-size: 13px; }
    SvgPushButton:hover { background: rgb(249,250,252); }
    SvgPushButton:checked { background: rgb(244,245,247); }
    #skinButtons QPushButton { border: 1px solid rgb(200,200,200); }
    #skinButtons QPushButton:checked { border: 2px solid rgb(40,40,40); }
    #titleStrip { background: rgb(242,243,245); }
    CustomTabBar { background: transparent; margin-top: 5px; margin-left: 10px; margin-right: 10px; }
    CustomTabBar CloseButton { qproperty-svgFile: ":/svg/close.svg"; icon-size: 12px; border: none;
                               border-radius: 3px; background: transparent; }
    CustomTabBar CloseButton:hover { background-color: rgba(0,1,3,20); }
    BaseLine { background-color: rgb(245,245,245); }
    CustomTab { background-color: rgba(234,235,237,200); border-top-left-radius: 4px;
                border-top-right-radius: 4px; font-size: 12px; }
    CustomTab:hover { background-color: rgb(247,248,250); }
    CustomTab:selected { background-color: rgb(252,253,255); }
    #homeTab:!selected { background-color: rgb(49,50,52); color: rgb(252,253,255); }
)";

// Pictures that could not be written. There are no QtTest checks here, so widgetShots() turns this
// count into the exit code.
int failures = 0;

// Writes the image as "<name>.png" and prints its path. A failure is counted and does not stop the
// run, so the remaining pictures are still made.
void saveImage(const QImage& image, const QString& name)
{
    const QString path = QDir(Shots::folder()).filePath(name + QStringLiteral(".png"));
    if (image.save(path)) {
        std::printf("%s\n", qPrintable(path));
    } else {
        std::fprintf(stderr, "gvshots: cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

// Renders a widget at twice its size for sharp detail: a chart of 600 x 220 gives a picture of
// 1200 x 440 pixels. The widget need not be shown, but it must have its final size by now.
void save(QWidget* widget, const QString& name)
{
    // A widget that was never shown may not have been given its style sheet rules yet.
    widget->ensurePolished();
    QPixmap pixmap(widget->size() * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's content is undefined, and widgets without a background of their own would let
    // it show through.
    pixmap.fill(Qt::white);
    widget->render(&pixmap);
    saveImage(pixmap.toImage(), name);
}

// Hands the widget a mouse move directly, so hover effects appear without a real cursor or a
// visible window. sendEvent() returns after the event is handled and does not take it over, which
// is why it can live on the stack.
void hoverAt(QWidget* widget, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Puts the plain widgets into one grid, each in a state worth seeing. They are made without a
// parent; adding them to the layout makes them children of the gallery, which deletes them at the
// end.
void baseWidgets()
{
    QWidget gallery;
    gallery.setObjectName(QStringLiteral("gallery"));
    auto* grid = new QGridLayout(&gallery);

    auto* on = new CustomCheckBox;
    on->setText(QStringLiteral("自动登录"));
    on->setChecked(true);
    auto* off = new CustomCheckBox;
    off->setText(QStringLiteral("敏感词检测"));
    auto* disabled = new CustomCheckBox;
    disabled->setText(QStringLiteral("不可用"));
    disabled->setChecked(true);
    disabled->setEnabled(false);
    for (CustomCheckBox* box : {on, off, disabled}) {
        box->setFixedSize(180, 30);
    }
    grid->addWidget(on, 0, 0);
    grid->addWidget(off, 1, 0);
    grid->addWidget(disabled, 2, 0);

    auto* line = new CustomLine;
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 3, 0, 1, 3);

    auto* empty = new EmptyWidget;
    empty->setFixedSize(200, 120);
    empty->showEmpty(true, QString());
    // Spans the three rows of check boxes in column 1; the turned button does the same in column
    // 2.
    grid->addWidget(empty, 0, 1, 3, 1);

    auto* avatars = new QWidget;
    auto* avatarRow = new QHBoxLayout(avatars);
    auto* plain = new RoundImageView;
    auto* hovered = new RoundImageView;
    auto* withImage = new RoundImageView(nullptr, testPhoto(QSize(120, 120)));
    for (RoundImageView* view : {plain, hovered, withImage}) {
        view->setFixedSize(50, 50);
        avatarRow->addWidget(view);
    }
    // Only the second avatar gets an enter event, so it can be compared with the untouched one
    // beside it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered, &enter);
    auto* round = new QLabel;
    round->setPixmap(RoundImageView::PixmapToRound(testPhoto(QSize(100, 50)), 25));
    avatarRow->addWidget(round);
    grid->addWidget(avatars, 4, 0, 1, 2);

    auto* rotated = new RotateButton(nullptr, 90);
    rotated->setText(QStringLiteral("章节目录"));
    // Narrow and tall, because the text is turned by 90 degrees.
    rotated->setFixedSize(30, 110);
    grid->addWidget(rotated, 0, 2, 3, 1);

    auto* faded = new OpacityButton(QStringLiteral("半透明按钮"));
    faded->setOpacity(0.4);
    grid->addWidget(faded, 5, 0);

    auto* elided = new ElidedLabel;
    elided->setWordWrap(true);
    elided->setText(
        QStringLiteral("这是一段很长很长的简介文字，用来看看两行放不下的时候末尾是否出现省略号，而不是被硬生生截断。"));
    // Room for two lines and 4 px more. The text is longer than that at 200 px, so the ellipsis
    // has to appear.
    elided->setFixedSize(200, 2 * elided->fontMetrics().height() + 4);
    grid->addWidget(elided, 5, 1, 1, 2);

    // Nothing shows the gallery, so it is given the size its layout asks for by hand.
    gallery.resize(gallery.sizeHint());
    save(&gallery, QStringLiteral("base-widgets"));
}

// Shows the svg widgets side by side: the red point with a number and without one, a checked
// button with its own colour, a bare icon and a rainbow text.
void svgWidgets()
{
    QWidget gallery;
    gallery.setObjectName(QStringLiteral("gallery"));
    auto* row = new QHBoxLayout(&gallery);

    auto* message = new SvgPushButton;
    message->setText(QStringLiteral("我的消息"));
    message->setSvgFile(QStringLiteral(":/svg/bell.svg"));
    message->setShowRedPoint(true, 7);
    message->setFixedSize(110, 30);
    auto* checked = new SvgPushButton;
    checked->setText(QStringLiteral("我的创作"));
    checked->setSvgFile(QStringLiteral(":/svg/bell.svg"));
    checked->setCheckable(true);
    checked->setChecked(true);
    checked->setCheckedColor(QColor(30, 120, 230));
    // Without a count, unlike the 7 above and the 12 below.
    checked->setShowRedPoint(true);
    checked->setFixedSize(110, 30);
    auto* notice = new SvgToolButton;
    notice->setSvgFile(QStringLiteral(":/svg/bell.svg"));
    notice->setIconSize(QSize(18, 18));
    notice->setFixedSize(30, 30);
    // A widget's own sheet wins over the application's, so this icon is yellow while the other
    // tool buttons' rule is grey.
    notice->setStyleSheet(QStringLiteral("SvgToolButton { color: rgb(255,200,0); }"));
    notice->setShowRedPoint(true, 12);
    auto* label = new SvgLabel;
    label->setSvgFile(QStringLiteral(":/res/svg/ic_empty.svg"));
    auto* rainbow = new SvgLabel;
    rainbow->setText(QStringLiteral("彩虹会员昵称"));
    rainbow->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    rainbow->setShowRainbowColor(true);
    // The element type is spelled out because a plain brace list of different widget types would
    // not compile.
    for (QWidget* widget : QList<QWidget*>{message, checked, notice, label, rainbow}) {
        row->addWidget(widget);
    }
    gallery.resize(gallery.sizeHint());
    save(&gallery, QStringLiteral("svg-widgets"));
}

// Draws one chart untouched and then hovered near its left and its right end, where a tip has the
// least room. The pictures share the chart, so each move replaces the hover before it. A second,
// smaller chart has just three points.
void chart()
{
    CurveChartView chart;
    chart.resize(600, 220);
    QList<ChartPoint> points;
    for (int day = 0; day < 30; ++day) {
        // Uneven but repeatable values with a peak every seventh day: 2300 on day 0 (800 + 1500),
        // 1777 on day 1, 2754 on day 2, and 1431 on day 3, where 2931 wraps at 2300.
        const qint64 words = 800 + (day * 977 % 2300) + (day % 7 == 0 ? 1500 : 0);
        points << ChartPoint{QStringLiteral("6月%1日").arg(day + 1), words, QString()};
    }
    chart.setPoints(points);
    save(&chart, QStringLiteral("chart-plain"));
    hoverAt(&chart, QPoint(150, 60));
    save(&chart, QStringLiteral("chart-hover-left"));
    hoverAt(&chart, QPoint(540, 60));
    save(&chart, QStringLiteral("chart-hover-right"));

    CurveChartView week;
    week.resize(400, 180);
    // Values far apart, from 120 down to 3, and only the last point has its third field filled.
    week.setPoints({{QStringLiteral("周一"), 120, QString()},
                    {QStringLiteral("周二"), 80, QString()},
                    {QStringLiteral("周三"), 3, QStringLiteral("6月3日")}});
    hoverAt(&week, QPoint(200, 60));
    save(&week, QStringLiteral("chart-week"));
}

// Goes through a crop in order: the fresh view, then zoom, wheel and a quarter turn, then the
// image cut out of that state. Each step builds on the one before, so moving one changes the later
// pictures.
void cropView()
{
    ImageCropView view;
    view.resize(360, 360);
    view.setImage(testPhoto(QSize(1200, 800)));
    save(&view, QStringLiteral("crop-initial"));
    view.setZoom(0.5f);
    // Two wheel notches, as a notch is 120 units, at the centre of the 360 px view.
    QWheelEvent wheel(QPointF(180, 180), view.mapToGlobal(QPointF(180, 180)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    view.rotate90(true);
    save(&view, QStringLiteral("crop-zoomed-turned"));
    QPixmap cropped = view.getCroppedImage();
    QLabel result;
    result.setPixmap(cropped);
    // The label takes the size of the cropped image, so the picture shows the whole of it.
    result.resize(cropped.size());
    save(&result, QStringLiteral("crop-result"));
}

// Lays out five buttons of 100 px in a width of 360, which is too narrow for one row, so the
// layout has to wrap them.
void flowLayout()
{
    QWidget gallery;
    // The name the style sheet's button rules are tied to; without it the borders, and with them
    // the checked state, would be missing.
    gallery.setObjectName(QStringLiteral("skinButtons"));
    auto* flow = new FlowLayout(&gallery, 10, 10, 10);
    for (const QString& name : {QStringLiteral("默认"), QStringLiteral("夜间"), QStringLiteral("护眼"),
                                QStringLiteral("纸张"), QStringLiteral("星空")}) {
        auto* button = new QPushButton(name);
        button->setCheckable(true);
        button->setChecked(name == QStringLiteral("默认"));
        button->setFixedSize(100, 50);
        flow->addWidget(button);
    }
    // The height depends on how many rows the width leads to, so the layout is asked for it.
    gallery.resize(360, flow->heightForWidth(360));
    save(&gallery, QStringLiteral("flow-layout"));
}

// Pictures a tab bar with the first few titles of the list. There are twelve titles, so tabs may
// be at most 12, and current, hovered and readOnly are indexes that must stay below tabs.
void tabBar(const QString& name, int tabs, int width, int current, int hovered, int readOnly)
{
    const QStringList books{QStringLiteral("首页"), QStringLiteral("凡人修仙传"), QStringLiteral("诡秘之主"),
                            QStringLiteral("全职高手"), QStringLiteral("庆余年"),
                            QStringLiteral("雪中悍刀行之北凉王府风云录"), QStringLiteral("赘婿"),
                            QStringLiteral("大奉打更人"), QStringLiteral("夜的命名术"), QStringLiteral("道诡异仙"),
                            QStringLiteral("深海余烬"), QStringLiteral("斗破苍穹")};
    const QIcon lock(Utils::changeSvgColorFromFile(QStringLiteral(":/svg/lock.svg"), QColor(90, 90, 90),
                                                   QSize(20, 20), QStringLiteral("#333333")));
    // The roles given here serve the tabs in general; single rows get theirs below. The model is
    // declared before the strip, so it is destroyed after the bar that uses it.
    TabTestModel model(books.mid(0, tabs), {{AbstractTabBarModel::MinWidthRole, 60},
                                            {AbstractTabBarModel::MaxWidthRole, 200},
                                            {AbstractTabBarModel::CloseableRole, true},
                                            {AbstractTabBarModel::MovableRole, true},
                                            {AbstractTabBarModel::IconRole, QIcon(testPhoto(QSize(24, 32)))},
                                            {AbstractTabBarModel::ReadOnlyIconRole, lock}});
    // Equal least and greatest widths hold the home tab at 80 px, while the others may take 60 to
    // 200.
    model.rows[0].roles = {{AbstractTabBarModel::TextAlignmentRole, int(Qt::AlignCenter)},
                           {AbstractTabBarModel::MinWidthRole, 80},
                           {AbstractTabBarModel::MaxWidthRole, 80}};
    model.setRole(readOnly, AbstractTabBarModel::OnlyReadRole, true);

    QWidget strip;
    strip.setObjectName(QStringLiteral("titleStrip"));
    strip.resize(width, 40);
    auto* bar = new CustomTabBar(&strip);
    bar->setTabInterval(2);
    bar->setGeometry(0, 0, width, 40);
    bar->setModel(&model);
    // Named after its first polish, as the main window does before applying its sheet.
    CustomTab* home = bar->tabAt(0);
    home->setObjectName(QStringLiteral("homeTab"));
    // Sheet rules are matched when a widget is polished, so a new object name has no effect on the
    // look until this is done again.
    home->style()->unpolish(home);
    home->style()->polish(home);
    // Unlike the other widgets here, the strip is really shown, so that the bar lays out its tabs
    // as it does in a window.
    strip.show();
    if (!QTest::qWaitForWindowExposed(&strip)) {
        std::fprintf(stderr, "gvshots: the tab bar was not shown\n");
    }
    bar->setCurrentIndex(current);
    // The style takes a widget with this attribute as hovered, so the hover rule applies wherever
    // the cursor is.
    bar->tabAt(hovered)->setAttribute(Qt::WA_UnderMouse);
    // Gives the tabs time to reach their places before the picture is taken.
    QTest::qWait(600);
    save(&strip, name);
}

// Draws every icon at each size on one sheet, six to a row, first on the light page colour and
// below that on the dark one.
void iconSheet()
{
    const QList<int> sizes = {16, 24, 32};
    const int columns = 6;
    const int cellWidth = 150;
    const int cellHeight = 62;
    const QStringList paths = IconSheet::iconPaths();
    // Rounds up, so that a last row that is not full still counts: 13 icons give (13 + 5) / 6 = 3
    // rows.
    const int rows = (paths.size() + columns - 1) / columns;
    struct Skin { QColor page; QColor text; };
    const QList<Skin> skins = {{QColor(252, 253, 255), QColor("#333333")}, {QColor(40, 41, 45), QColor(222, 223, 226)}};

    // The image starts with undefined pixels; the two page fills below cover all of it, one half
    // each.
    QImage sheet(columns * cellWidth, rows * cellHeight * skins.size(), QImage::Format_ARGB32);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (int s = 0; s < skins.size(); ++s) {
        const int top = s * rows * cellHeight;
        painter.fillRect(0, top, sheet.width(), rows * cellHeight, skins[s].page);
        for (int i = 0; i < paths.size(); ++i) {
            // Icon 7, for example, is in column 1 of row 1, so its x is 158 and its y is top + 66.
            const int x = (i % columns) * cellWidth + 8;
            const int y = top + (i / columns) * cellHeight + 4;
            int left = x;
            for (int size : sizes) {
                // Aligns the three sizes at the bottom: 16 px starts at y + 16, 24 px at y + 8 and
                // 32 px at y. With gaps of 10 they end 100 px into the cell of 150.
                painter.drawImage(left, y + 32 - size, IconSheet::renderIcon(paths[i], skins[s].text, size));
                left += size + 10;
            }
            painter.setPen(skins[s].text);
            // The name's baseline lies 14 px below the icons, still inside the cell of 62.
            painter.drawText(x, y + 46, QFileInfo(paths[i]).completeBaseName());
        }
    }
    // Painting has to end before the image is written, while both still exist.
    painter.end();
    saveImage(sheet, QStringLiteral("icons"));
}

// Makes all the pictures in turn and returns 0 only if each of them was written.
int widgetShots()
{
    // Set before any widget is made, so that all of them are styled by it.
    qApp->setStyleSheet(QString::fromUtf8(skin));
    baseWidgets();
    svgWidgets();
    chart();
    cropView();
    flowLayout();
    // Six tabs need at least 80 + 5 * 60 = 380 px, so they fit well into 900.
    tabBar(QStringLiteral("tab-bar-few"), 6, 900, 2, 4, 5);
    // Twelve tabs need 80 + 11 * 60 = 740 px even at their least widths, more than the 720 given,
    // and the current tab is the last one. This shows how the bar deals with too little room.
    tabBar(QStringLiteral("tab-bar-many"), 12, 720, 11, 8, 6);
    iconSheet();
    return failures == 0 ? 0 : 1;
}

} // namespace

// Entered as a plain function, so its return value alone tells whether the part went well.
GV_SHOTS_FUNCTION(WidgetShots, widgetShots)
