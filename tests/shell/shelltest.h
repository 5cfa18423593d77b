#pragma once

#include "core/utils.h"
#include "shell/toastdialog.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

// What the shell tests share: one fixed font, so sizes do not depend on the machine,
// host windows carrying the program's main sheet, as the real windows do, and modal
// windows driven as they come up.
namespace ShellTest {

inline void useFixedFont()
{
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
}

// What a label shows: its text when that renders as plain text, else the text of the
// HTML it renders (markup gone, entities resolved).
inline QString shownText(const QLabel& label)
{
    const bool rich = label.textFormat() == Qt::RichText
                      || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich) {
        return label.text();
    }
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// An 8 x 8 picture of that colour as PNG bytes (head images the service double serves).
inline QByteArray pngBytes(const QColor& color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A shown top-level window of that size with the main sheet.
inline QWidget* newHost(const QSize& size)
{
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("host"));
    Utils::SetWidgetStyleSheet(host, QStringLiteral(":/res/skin/main.qss"));
    host->resize(size);
    host->show();
    return host;
}

// Runs action on the modal window of type T as soon as it is up.
template <typename T>
void whenModal(QObject* context, const std::function<void(T*)>& action)
{
    QTimer::singleShot(0, context, [context, action] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            action(modal);
        } else {
            whenModal<T>(context, action);
        }
    });
}

// A mouse event with an explicit global position (dragging moves the window under the
// pointer, so the local position alone does not say where the pointer is).
inline void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, const QPoint& global,
                      Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Records the text of every toast shown while it lives.
class ToastWatcher : public QObject
{
public:
    ToastWatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~ToastWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* toast = qobject_cast<ToastDialog*>(watched)) {
                const QLabel* label = toast->findChild<QLabel*>(QStringLiteral("text"));
                texts << (label ? label->text() : QString());
            }
        }
        return false;
    }
};

} // namespace ShellTest
