#pragma once

#include <QFrame>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;
class SvgToolButton;

// The writing page's text style panel ("fontFrame"): one control per text style or
// typing setting of group "EditPage" that every chapter editor reads. The controls show
// the stored values when the panel is made (loading writes and posts nothing); each
// change is stored at once and announced on the event bus (EVENT_TEXT_STYLE_CHANGED for
// the look, EVENT_EDIT_CONFIG_CHANGED for the typing aids), so every open editor of every
// book re-reads the settings. Other panels keep showing what they loaded. The colour button
// shows the colour the editors use: the stored one, else the skin's text colour, which it
// follows. GUI thread only.
class TextStylePanel : public QFrame
{
    Q_OBJECT
public:
    explicit TextStylePanel(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void loadSettings();
    void connectControls();
    // The colour button painted in the colour, its text readable on it.
    void showColor(const QColor& color);
    // The editors' text colour: the stored one, else the skin's text colour.
    QColor colorInUse() const;
    void chooseColor();
    // Stores value under key and posts event.
    void store(const QString& key, const QVariant& value, int event);

    QFontComboBox* fontComboBox = nullptr;
    QSpinBox* fontSize = nullptr;
    QPushButton* fontColor = nullptr;
    SvgToolButton* fontBold = nullptr;
    SvgToolButton* fontItalic = nullptr;
    SvgToolButton* firstIndent = nullptr;
    SvgToolButton* textLine = nullptr;
    QCheckBox* typesetMoreLine = nullptr;
    QSpinBox* fontMargin = nullptr;
    QComboBox* fontLineHeight = nullptr;
    QSpinBox* fontBottomMargin = nullptr;
};
