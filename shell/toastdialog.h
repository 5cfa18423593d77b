#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class SvgLabel;
class SvgPushButton;

// A small self-closing notice drawn inside a widget (a window or a dialog).
//
// Toasts of one parent with the same layout value form a column: Top columns grow
// downward from 40 px below the top edge (oldest on top), Bottom columns upward from
// 10 px above the bottom edge (newest at the bottom); they stand 20 px from the left or
// right edge or centred, 10 px apart, and glide to their places. A toast fades in, closes
// itself after its duration (0 or less: never), pauses while the mouse rests on it
// (showing its close button) and restarts the full duration on leave. When a new toast
// makes its column taller than the parent's contents height minus 100, the oldest of the
// column closes. A closed toast fades out and deletes itself.
//
// The text shows as plain text, names and service messages in it as they are. Only the
// program's own rich templates (headings, breaks, links) ask for Qt::RichText, and they
// HTML-escape (QString::toHtmlEscaped) every value from users or the service they hold;
// links go to the callback, nothing opens by itself. The box's "type" property (0 info,
// 1 success, 2 error) picks its colours in the style sheet. GUI thread only.
class ToastDialog : public QDialog
{
    Q_OBJECT
public:
    enum Type { Info = 0, Success = 1, Error = 2 };
    enum Layout { Top = 0x01, Bottom = 0x02, Right = 0x08, HCenter = 0x10 };
    using LinkCallback = std::function<void(ToastDialog*, const QString&)>;

    // Null without a parent.
    static QPointer<ToastDialog> showToastDialog(QWidget* parent, const QString& text, Type type = Info,
                                                 Layout layout = Layout(Top | HCenter), int ms = 4000,
                                                 const LinkCallback& callback = LinkCallback(),
                                                 Qt::TextFormat format = Qt::PlainText);
    // The ordinary result notice: plain text at the top centre for 4000 ms.
    static QPointer<ToastDialog> info(QWidget* parent, const QString& text);
    static QPointer<ToastDialog> success(QWidget* parent, const QString& text);
    static QPointer<ToastDialog> error(QWidget* parent, const QString& text);

    ToastDialog(QWidget* parent, const QString& text, Type type, Layout layout, int ms,
                const LinkCallback& callback, Qt::TextFormat format = Qt::PlainText);

    // Takes the toast out of its column and fades it out; it deletes itself afterwards.
    void close();

    // Lays out the toasts of one parent, or of every parent when parent is null; at once
    // when immediate, else they glide.
    static void moveToast(bool immediate, QWidget* parent);
    // Repaints the parent's toasts, which moves them back to their column's x.
    static void updateToast(QWidget* parent);
    static void addToast(QWidget* parent, ToastDialog* toast);
    // A dead or null toast closes every toast of the parent.
    static void removeToast(QWidget* parent, QPointer<ToastDialog> toast);

    void movePosition(bool immediate);
    void moveDynamic(int x, int y, bool immediate);
    // Caps the width at two thirds of the parent's contents width, wrapping the text (at
    // that width) only when it would not fit otherwise.
    void adjustWidth();
    void startCloseTimer();
    void killCloseTimer();

    static QMap<QWidget*, QList<QPointer<ToastDialog>>> TOASTS;
    static QSet<QWidget*> TOAST_MOVE_LOCK;

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onFinished(int result);

private:
    int columnX() const;
    // The text's width on one line, as shown.
    int oneLineWidth() const;
    // The live toasts of the parent, in order; dead entries are dropped from the registry.
    static QList<ToastDialog*> liveToasts(QWidget* parent);

    QWidget* centralWidget;
    SvgLabel* img;
    QLabel* text;
    QWidget* toolButton;
    SvgPushButton* closeButton;
    QVariantAnimation* animation;
    QGraphicsOpacityEffect* opacityEffect;
    int duration;
    int closeTimerId = 0;
    int moveTimerId = 0;
    int targetX = 0;
    int targetY = 0;
    Layout layout;
    int widthCap = -1;
    bool closing = false;
};

constexpr ToastDialog::Layout operator|(ToastDialog::Layout a, ToastDialog::Layout b)
{
    return ToastDialog::Layout(int(a) | int(b));
}
