/*
 * Keeps a button's icon in step with its palette and state by rendering one SVG in several
 * colours. The colour setters store a value and ask for a repaint; the rendering happens in
 * retint(), which the button classes reach from their paint events before drawing. The last
 * colours record what was rendered, so resetting them forces new pixmaps. paintRedPoint() runs
 * after the button is drawn and puts the marker on top.
 */
#include "widgets/svgbuttonbase.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

SvgButtonBase::SvgButtonBase(QAbstractButton* button)
    : button(button)
{
}

SvgButtonBase::~SvgButtonBase() = default;

void SvgButtonBase::setSvgFile(const QString& path)
{
    normalIcon = QIcon();
    hoverIcon = QIcon();
    pressedIcon = QIcon();
    // An invalid colour differs from any valid one, so the next retint() renders every colour that
    // is set.
    lastNormal = lastHover = lastPressed = lastChecked = lastDisabled = QColor();
    // Only a successful load may go on to flushOwnIcon(): that leads back to retint(), which calls
    // this method for a file not loaded, and the two would recurse without end.
    if (svg.load(path)) {
        flushOwnIcon();
    } else if (!button->icon().isNull()) {
        // Reached only while an icon is showing. retint() retries an unreadable file at each
        // paint, and a setIcon() each time would schedule yet another paint.
        button->setIcon(normalIcon);
    }
}

QString SvgButtonBase::getSvgFile() const
{
    return svg.file();
}

void SvgButtonBase::setReplaceStr(const QString& replace)
{
    svg.replaceStr = replace;
    lastNormal = lastHover = lastPressed = lastChecked = lastDisabled = QColor();
    button->update();
}

QString SvgButtonBase::getReplaceStr() const
{
    return svg.replaceStr;
}

void SvgButtonBase::setHoverColor(const QColor& color)
{
    hoverColor = color;
    button->update();
}

QColor SvgButtonBase::getHoverColor() const
{
    return hoverColor;
}

void SvgButtonBase::setPressedColor(const QColor& color)
{
    pressedColor = color;
    button->update();
}

QColor SvgButtonBase::getPressedColor() const
{
    return pressedColor;
}

void SvgButtonBase::setCheckedColor(const QColor& color)
{
    checkedColor = color;
    button->update();
}

QColor SvgButtonBase::getCheckedColor() const
{
    return checkedColor;
}

void SvgButtonBase::setShowRedPoint(bool show, int count)
{
    showRedPoint = show;
    redPointCount = count;
    button->update();
}

bool SvgButtonBase::isShowRedPoint() const
{
    return showRedPoint;
}

QPixmap SvgButtonBase::getSvgPixmap(const QColor& color) const
{
    return svg.render(color, button->iconSize());
}

void SvgButtonBase::retint(const QPalette& palette, QStyle::State state)
{
    if (svg.file().isEmpty()) {
        return;
    }
    if (!svg.isLoaded()) {
        // file() refers to the very string that load() assigns, so a copy is passed. A successful
        // load has already run retint() with the button's own state, hence the return.
        setSvgFile(QString(svg.file()));
        return;
    }
    const QSize size = button->iconSize();
    // Read from the Active group, so the tint stays the same when the window loses focus.
    const QColor normalColor = palette.color(QPalette::Active, QPalette::ButtonText);
    if (normalColor != lastNormal) {
        lastNormal = normalColor;
        normalIcon.addPixmap(svg.render(normalColor, size), QIcon::Normal, QIcon::Off);
    }
    // Hover and pressed have icons of their own, empty while their colour is unset.
    const auto retintOwn = [&](const QColor& color, QColor& last, QIcon& icon) {
        if (color == last) {
            return;
        }
        last = color;
        // Dropping the old icon makes an unset colour fall back to the normal icon below.
        icon = QIcon();
        if (color.isValid()) {
            icon.addPixmap(svg.render(color, size), QIcon::Normal, QIcon::Off);
        }
    };
    retintOwn(hoverColor, lastHover, hoverIcon);
    retintOwn(pressedColor, lastPressed, pressedIcon);
    // Checked and disabled are further pixmaps of the normal icon.
    const auto retintNormal = [&](const QColor& color, QColor& last, QIcon::Mode mode, QIcon::State iconState) {
        if (color == last) {
            return;
        }
        last = color;
        if (color.isValid()) {
            normalIcon.addPixmap(svg.render(color, size), mode, iconState);
        }
    };
    retintNormal(checkedColor, lastChecked, QIcon::Normal, QIcon::On);
    retintNormal(palette.color(QPalette::Disabled, QPalette::ButtonText), lastDisabled, QIcon::Disabled, QIcon::Off);

    // Pressed is tested first and wins over hover. A checked button under the mouse skips the
    // hover icon, so the normal icon's On pixmap can show the checked colour.
    const QIcon* shown = &normalIcon;
    if (state.testFlag(QStyle::State_Sunken) && !pressedIcon.isNull()) {
        shown = &pressedIcon;
    } else if (state.testFlag(QStyle::State_MouseOver) && !state.testFlag(QStyle::State_On) && !hoverIcon.isNull()) {
        shown = &hoverIcon;
    }
    // The key also changes when a pixmap is added to the icon, so a new tint is noticed. Without
    // the comparison setIcon() would request a repaint from within every paint.
    if (shown->cacheKey() != button->icon().cacheKey()) {
        button->setIcon(*shown);
    }
}

void SvgButtonBase::paintRedPoint(QPainter* painter, const QRect& dotRect,
                                  const std::function<QPoint(int width, int pixelSize)>& badgeAt) const
{
    if (!showRedPoint) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::red);
    if (redPointCount < 1) {
        painter->setPen(QColor(200, 0, 0));
        painter->drawEllipse(dotRect);
    } else {
        // A font set in points has no pixel size of its own: take the one it renders at.
        QFont font = painter->font();
        // The integer division comes first: 16 px gives 3 * 4 = 12, 14 px gives 2 * 4 = 8, and
        // below 5 px the result is 0, which is no usable font size.
        const int pixelSize = QFontInfo(font).pixelSize() / 5 * 4;
        if (pixelSize > 0) {
            font.setPixelSize(pixelSize);
        }
        const QString text = QString::number(redPointCount);
        // Never narrower than high: at pixel size 12 a digit 7 wide still gives a 14 by 14 badge
        // with radius 7, a circle, while longer numbers stretch it.
        const int width = qMax(QFontMetrics(font).horizontalAdvance(text), pixelSize);
        const QRect badge(badgeAt(width, pixelSize), QSize(width + 2, pixelSize + 2));
        const int radius = pixelSize / 2 + 1;
        painter->drawRoundedRect(badge, radius, radius);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, text);
    }
    painter->restore();
}
