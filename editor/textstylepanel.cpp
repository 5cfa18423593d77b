/*
 * Shows the writing page's text settings as a row of controls and writes each change back at once.
 * The constructor creates the controls, fills them from the settings and connects them last. A
 * change then goes through store(), which saves the value under its key and posts an event for the
 * editors to re-read it. The colour has no control holding its value: the button merely displays
 * it, and colorInUse() works it out from the settings and the palette.
 */
#include "editor/textstylepanel.h"

#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/utils.h"
#include "editor/highlight/editpagesettings.h"
#include "widgets/svgtoolbutton.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

namespace {

// Checkable, so that the button itself holds the on or off state that loadSettings() sets and
// connectControls() listens to. It takes no focus, so a click doesn't pull the keyboard away from
// the text.
SvgToolButton* styleButton(QWidget* parent, const QString& name, const QString& tip, const QString& svg)
{
    auto* button = new SvgToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setSvgFile(svg);
    button->setCheckable(true);
    button->setFixedSize(22, 22);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The range also limits loaded values: setValue() clamps, so a stored font size of 8 appears as 12
// in a box from 12 to 60. The stored value itself stays until the box is changed.
QSpinBox* spinBox(QWidget* parent, const QString& name, int min, int max)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(min, max);
    return box;
}

QLabel* label(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setIndent(10);
    return label;
}

} // namespace

TextStylePanel::TextStylePanel(QWidget* parent)
    : QFrame(parent)
{
    setupUi();
    // The order matters: setting a control emits its change signal, so connecting before loading
    // would store the loaded values again and post an event for each one that differs from the
    // control's initial state.
    loadSettings();
    connectControls();
}

void TextStylePanel::setupUi()
{
    setObjectName(QStringLiteral("fontFrame"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("fontFrameLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(5, 4, 5, 4);

    fontComboBox = new QFontComboBox(this);
    fontComboBox->setObjectName(QStringLiteral("fontComboBox"));
    fontComboBox->setEditable(false);
    fontComboBox->setMaximumWidth(150);
    fontComboBox->setToolTip(QStringLiteral("字体"));
    fontComboBox->setFocusPolicy(Qt::NoFocus);
    fontSize = spinBox(this, QStringLiteral("fontSize"), 12, 60);
    fontSize->setToolTip(QStringLiteral("字体大小"));
    fontColor = new QPushButton(QStringLiteral("颜色"), this);
    fontColor->setObjectName(QStringLiteral("fontColor"));
    fontColor->setFixedWidth(40);
    fontColor->setMaximumHeight(20);
    fontColor->setCursor(Qt::PointingHandCursor);
    fontColor->setFocusPolicy(Qt::NoFocus);
    fontBold = styleButton(this, QStringLiteral("fontBold"), QStringLiteral("粗体"), QStringLiteral(":/res/svg/ic_bold.svg"));
    fontItalic =
        styleButton(this, QStringLiteral("fontItalic"), QStringLiteral("斜体"), QStringLiteral(":/res/svg/ic_italic.svg"));
    firstIndent = styleButton(this, QStringLiteral("firstIndent"), QStringLiteral("首行缩进"),
                              QStringLiteral(":/res/svg/ic_indent.svg"));
    textLine = styleButton(this, QStringLiteral("textLine"), QStringLiteral("文本底线"),
                           QStringLiteral(":/res/svg/ic_under_line.svg"));
    typesetMoreLine = new QCheckBox(QStringLiteral("排版空行"), this);
    typesetMoreLine->setObjectName(QStringLiteral("typesetMoreLine"));
    typesetMoreLine->setFocusPolicy(Qt::NoFocus);
    fontMargin = spinBox(this, QStringLiteral("fontMargin"), 0, 99);
    fontLineHeight = new QComboBox(this);
    fontLineHeight->setObjectName(QStringLiteral("fontLineHeight"));
    // The settings hold the index, not the factor: choosing "1.50倍" stores 2. Inserting or
    // reordering entries would change the meaning of values already stored, and whatever turns an
    // index into a line height must keep the same order.
    fontLineHeight->addItems({QStringLiteral("1.00倍"), QStringLiteral("1.25倍"), QStringLiteral("1.50倍"),
                              QStringLiteral("1.75倍"), QStringLiteral("2.00倍"), QStringLiteral("2.50倍"),
                              QStringLiteral("3.00倍")});
    fontLineHeight->setFocusPolicy(Qt::NoFocus);
    fontBottomMargin = spinBox(this, QStringLiteral("fontBottomMargin"), 0, 999);
    fontBottomMargin->setSingleStep(10);

    // The list order is the order on screen, from left to right. The casts give the elements one
    // common type, which the braced list needs for its type to be deduced.
    for (QWidget* widget :
         {static_cast<QWidget*>(fontComboBox), static_cast<QWidget*>(fontSize), static_cast<QWidget*>(fontColor),
          static_cast<QWidget*>(fontBold), static_cast<QWidget*>(fontItalic), static_cast<QWidget*>(firstIndent),
          static_cast<QWidget*>(textLine), static_cast<QWidget*>(typesetMoreLine),
          static_cast<QWidget*>(label(this, QStringLiteral("fontMarginLabel"), QStringLiteral("边距"))),
          static_cast<QWidget*>(fontMargin),
          static_cast<QWidget*>(label(this, QStringLiteral("fontLineHeightLabel"), QStringLiteral("行距"))),
          static_cast<QWidget*>(fontLineHeight),
          static_cast<QWidget*>(label(this, QStringLiteral("fontBottomMarginLabel"), QStringLiteral("底部边距"))),
          static_cast<QWidget*>(fontBottomMargin)}) {
        layout->addWidget(widget);
    }
    // Takes up the spare width, keeping the controls together on the left.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void TextStylePanel::loadSettings()
{
    const EditPageSettings settings = EditPageSettings::read();
    // Without a stored family the box keeps its first font, which is then the default.
    if (GvSettings::getAppSetting(EditPageSettings::GROUP, QStringLiteral("fontFamily")).isValid()) {
        fontComboBox->setCurrentFont(QFont(settings.fontFamily));
    }
    fontSize->setValue(settings.fontSize);
    showColor(colorInUse());
    fontBold->setChecked(settings.fontBold);
    fontItalic->setChecked(settings.fontItalic);
    firstIndent->setChecked(settings.firstIndent);
    textLine->setChecked(settings.textLine);
    typesetMoreLine->setChecked(settings.typesetMoreLine);
    fontMargin->setValue(settings.fontMargin);
    // Set by index, matching what connectControls() stores.
    fontLineHeight->setCurrentIndex(settings.fontLineHeight);
    fontBottomMargin->setValue(settings.fontBottomMargin);
}

// Saves under the same keys that EditPageSettings reads back, so a key changed here has to change
// there as well. The event id decides which listeners react: the font, its size, weight, slant and
// colour, the margins and the line height count as text style; indent, base line and blank lines
// as edit configuration.
void TextStylePanel::connectControls()
{
    connect(fontComboBox, &QFontComboBox::currentTextChanged, this,
            [this](const QString& family) { store(QStringLiteral("fontFamily"), family, EVENT_TEXT_STYLE_CHANGED); });
    for (const auto& [box, key] : {std::pair{fontSize, "fontSize"}, std::pair{fontMargin, "fontMargin"},
                                   std::pair{fontBottomMargin, "fontBottomMargin"}}) {
        // The key is turned into a QString owned by the lambda, since the loop's bindings are gone
        // by the time the signal fires.
        connect(box, &QSpinBox::valueChanged, this, [this, key = QString::fromLatin1(key)](int value) {
            store(key, value, EVENT_TEXT_STYLE_CHANGED);
        });
    }
    connect(fontLineHeight, &QComboBox::currentIndexChanged, this,
            [this](int index) { store(QStringLiteral("fontLineHeight"), index, EVENT_TEXT_STYLE_CHANGED); });
    // The tool buttons and the check box are cast to their common base so that the tuples have one
    // type and a single loop can connect them.
    for (const auto& [button, key, event] :
         {std::tuple{static_cast<QAbstractButton*>(fontBold), "fontBold", EVENT_TEXT_STYLE_CHANGED},
          std::tuple{static_cast<QAbstractButton*>(fontItalic), "fontItalic", EVENT_TEXT_STYLE_CHANGED},
          std::tuple{static_cast<QAbstractButton*>(firstIndent), "firstIndent", EVENT_EDIT_CONFIG_CHANGED},
          std::tuple{static_cast<QAbstractButton*>(textLine), "textLine", EVENT_EDIT_CONFIG_CHANGED},
          std::tuple{static_cast<QAbstractButton*>(typesetMoreLine), "typesetMoreLine", EVENT_EDIT_CONFIG_CHANGED}}) {
        // toggled also fires when code changes the state, so a later setChecked() on one of these
        // buttons would store and post just like a click.
        connect(button, &QAbstractButton::toggled, this, [this, key = QString::fromLatin1(key), event = event](bool on) {
            store(key, on, event);
        });
    }
    connect(fontColor, &QPushButton::clicked, this, &TextStylePanel::chooseColor);
}

// The label's colour is derived from the background, to keep the text readable on whatever colour
// is chosen. name() gives "#rrggbb", so transparency is not carried over.
void TextStylePanel::showColor(const QColor& color)
{
    fontColor->setStyleSheet(QStringLiteral("background-color:%1;color:%2")
                                 .arg(color.name(), Utils::getTextColorByBackgroundColor(color).name()));
}

// An empty setting means the author chose no colour, and the palette's text colour stands in. It
// is read afresh on each call, so the result follows both the settings and the current skin.
QColor TextStylePanel::colorInUse() const
{
    const QString stored = EditPageSettings::read().fontColor;
    return stored.isEmpty() ? palette().color(QPalette::Text) : QColor(stored);
}

void TextStylePanel::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Without a colour of the author's the editors follow the skin, and so does the button.
    if (event->type() == QEvent::PaletteChange && EditPageSettings::read().fontColor.isEmpty()) {
        showColor(colorInUse());
    }
}

void TextStylePanel::chooseColor()
{
    const QColor color = QColorDialog::getColor(colorInUse(), this, QString());
    // Cancelling the colour dialog gives an invalid colour; leaving here keeps the button and the
    // setting as they were.
    if (!color.isValid()) {
        return;
    }
    showColor(color);
    store(QStringLiteral("fontColor"), color.name(), EVENT_TEXT_STYLE_CHANGED);
}

// The value is saved before the event goes out, because the event carries no value and a listener
// reading the settings earlier would get the old one.
void TextStylePanel::store(const QString& key, const QVariant& value, int event)
{
    GvSettings::setAppSetting(EditPageSettings::GROUP, key, value);
    // Readers re-read the settings; the payload stays empty, since the bus types the
    // payload of these ids as a switch's state.
    EventBus::getDefault()->postEvent(event, nullptr);
}
