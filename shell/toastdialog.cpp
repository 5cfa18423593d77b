/*
 * Shows notices as child widgets of their parent and stacks them in columns. A toast registers
 * itself in TOASTS while it is constructed, and the list order there decides its place in the
 * column. One animation serves both fades, while two timers drive the automatic closing and the
 * gliding. close() takes the toast out of the registry first, so the others move up during its
 * fade; the end of the fade then finishes the dialog, which deletes itself. Toasts must therefore
 * be created on the heap.
 */
#include "shell/toastdialog.h"

#include "widgets/svglabel.h"
#include "widgets/svgpushbutton.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QTimerEvent>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Also the distance of a Bottom column from the parent's lower edge.
constexpr int GAP = 10;
constexpr int FADE_MS = 500;
constexpr int MOVE_TICK_MS = 10;

// Rounds away from zero, so every glide step moves at least one pixel.
int ceilOrFloor(double value)
{
    return int(value >= 0 ? std::ceil(value) : std::floor(value));
}

} // namespace

// Keyed by parent. The entries are guarded pointers, so toasts destroyed along with their parent
// turn null and are dropped at the next liveToasts() call.
QMap<QWidget*, QList<QPointer<ToastDialog>>> ToastDialog::TOASTS;
// The parents being laid out now. Laying out can lead back into moveToast() through paintEvent(),
// and this set stops such a nested pass.
QSet<QWidget*> ToastDialog::TOAST_MOVE_LOCK;

QPointer<ToastDialog> ToastDialog::showToastDialog(QWidget* parent, const QString& text, Type type, Layout layout,
                                                   int ms, const LinkCallback& callback, Qt::TextFormat format)
{
    if (!parent) {
        return nullptr;
    }
    auto* toast = new ToastDialog(parent, text, type, layout, ms, callback, format);
    toast->show();
    // The caller gets a guarded pointer, since the toast deletes itself and the result may turn
    // null later.
    return toast;
}

QPointer<ToastDialog> ToastDialog::info(QWidget* parent, const QString& text)
{
    return showToastDialog(parent, text, Info);
}

QPointer<ToastDialog> ToastDialog::success(QWidget* parent, const QString& text)
{
    return showToastDialog(parent, text, Success);
}

QPointer<ToastDialog> ToastDialog::error(QWidget* parent, const QString& text)
{
    return showToastDialog(parent, text, Error);
}

ToastDialog::ToastDialog(QWidget* parent, const QString& message, Type type, Layout toastLayout, int ms,
                         const LinkCallback& callback, Qt::TextFormat format)
    : QDialog(parent)
    , duration(ms)
    , layout(toastLayout)
{
    setObjectName(QStringLiteral("ToastDialog"));
    resize(94, 42);
    auto* toastDialogLayout = new QHBoxLayout(this);
    toastDialogLayout->setObjectName(QStringLiteral("toastDialogLayout"));
    toastDialogLayout->setSpacing(0);
    toastDialogLayout->setContentsMargins(0, 0, 0, 0);
    toastDialogLayout->setSizeConstraint(QLayout::SetFixedSize);

    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto* centralLayout = new QHBoxLayout(centralWidget);
    centralLayout->setObjectName(QStringLiteral("centralLayout"));
    centralLayout->setSpacing(0);
    centralLayout->setContentsMargins(8, 6, 8, 8);
    centralLayout->setSizeConstraint(QLayout::SetMinimumSize);

    img = new SvgLabel(centralWidget);
    img->setObjectName(QStringLiteral("img"));
    img->setFixedSize(18, 28);
    img->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    img->setSvgFile(QStringLiteral(":/res/svg/ic_msg.svg"));
    // Level with the first line of the text, which has a 3 px top padding.
    img->setContentsMargins(0, 3, 0, 0);
    centralLayout->addWidget(img, 0, Qt::AlignTop);

    text = new QLabel(centralWidget);
    text->setObjectName(QStringLiteral("text"));
    text->setStyleSheet(QStringLiteral("padding-top:3px;"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Every format other than rich text becomes plain, automatic detection included, so markup
    // inside a name is shown literally.
    text->setTextFormat(format == Qt::RichText ? Qt::RichText : Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    centralLayout->addWidget(text);

    toolButton = new QWidget(centralWidget);
    toolButton->setObjectName(QStringLiteral("toolButton"));
    toolButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // As wide as the close button, so hiding or showing the button does not change the toast's
    // width.
    toolButton->setMinimumWidth(20);
    auto* hboxLayout = new QHBoxLayout(toolButton);
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(0);
    hboxLayout->setContentsMargins(0, 0, 0, 0);
    closeButton = new SvgPushButton(toolButton);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFlat(true);
    closeButton->setFixedSize(20, 20);
    closeButton->setIconSize(QSize(12, 12));
    closeButton->setContextMenuPolicy(Qt::NoContextMenu);
    closeButton->setSvgFile(QStringLiteral(":/res/svg/ic_close.svg"));
    hboxLayout->addWidget(closeButton);
    centralLayout->addWidget(toolButton, 0, Qt::AlignTop);
    toastDialogLayout->addWidget(centralWidget);

    animation = new QVariantAnimation(this);
    opacityEffect = new QGraphicsOpacityEffect(this);
    setFocusPolicy(Qt::NoFocus);

    connect(this, &QDialog::finished, this, &ToastDialog::onFinished);
    // These flags leave out the window type, which turns the dialog into an ordinary child drawn
    // inside its parent. Without this call it would open as a separate window.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    // Set before adjustWidth() polishes the widget, because style sheet rules that depend on a
    // property are resolved at that point.
    centralWidget->setProperty("type", int(type));
    text->setText(message);
    closeButton->hide();
    connect(closeButton, &QPushButton::clicked, this, &ToastDialog::close);

    // Needs the message in place, and must precede addToast(), which adds up the toasts' heights.
    adjustWidth();

    // Invisible until showEvent() starts the fade, so the toast does not appear at full strength
    // first.
    opacityEffect->setOpacity(0);
    setGraphicsEffect(opacityEffect);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacityEffect->setOpacity(value.toDouble());
        if (parentWidget()) {
            parentWidget()->update();
        }
    });
    // The duration counts from construction, so the 500 ms fade-in is part of it.
    startCloseTimer();
    addToast(parent, this);
    if (callback) {
        // The callback receives the toast itself and can close it in response to the link.
        connect(text, &QLabel::linkActivated, this, [this, callback](const QString& link) { callback(this, link); });
    }
}

QList<ToastDialog*> ToastDialog::liveToasts(QWidget* parent)
{
    QList<ToastDialog*> live;
    // Looked up with find(), because the map's index operator would create an entry for a parent
    // without toasts.
    auto found = TOASTS.find(parent);
    if (found == TOASTS.end()) {
        return live;
    }
    found->removeIf([](const QPointer<ToastDialog>& toast) { return toast.isNull(); });
    for (const QPointer<ToastDialog>& toast : std::as_const(*found)) {
        live << toast.data();
    }
    // A separate list, so callers can close toasts, which changes the registry, while walking
    // through it.
    return live;
}

void ToastDialog::addToast(QWidget* parent, ToastDialog* toast)
{
    QList<QPointer<ToastDialog>>& list = TOASTS[parent];
    // The list runs outward from the column's edge: Top columns hold the oldest first, the others
    // the newest first. movePosition() depends on this order.
    if (toast->layout & Top) {
        list.append(toast);
    } else {
        list.prepend(toast);
    }
    const QList<ToastDialog*> live = liveToasts(parent);
    int columnHeight = 0;
    // The new toast is already registered and counts too. Three toasts of 40 px make 150, so the
    // oldest closes when the contents height is below 250.
    for (ToastDialog* each : live) {
        if (each->layout == toast->layout) {
            columnHeight += each->height() + GAP;
        }
    }
    if (parent->contentsRect().height() < columnHeight + 100 && live.size() >= 2) {
        ToastDialog* oldest = nullptr;
        // Starts from the end where the column's oldest toast stands. The new toast is in the list
        // with its own layout, so the search always finds one.
        if (toast->layout & Top) {
            for (auto it = live.cbegin(); it != live.cend() && !oldest; ++it) {
                oldest = (*it)->layout == toast->layout ? *it : nullptr;
            }
        } else {
            for (auto it = live.crbegin(); it != live.crend() && !oldest; ++it) {
                oldest = (*it)->layout == toast->layout ? *it : nullptr;
            }
        }
        oldest->close();
    }
    moveToast(false, nullptr);
}

void ToastDialog::removeToast(QWidget* parent, QPointer<ToastDialog> toast)
{
    if (toast.isNull()) {
        const QList<ToastDialog*> live = liveToasts(parent);
        // The registry entry goes first, so the removeToast() call inside each close() finds
        // nothing left to edit.
        TOASTS.remove(parent);
        for (ToastDialog* each : live) {
            each->close();
        }
        return;
    }
    auto found = TOASTS.find(parent);
    if (found != TOASTS.end()) {
        // Out of the list before the fade begins, so the remaining toasts no longer leave room for
        // it.
        found->removeAll(toast);
        if (found->isEmpty()) {
            TOASTS.erase(found);
        }
    }
    moveToast(false, nullptr);
}

void ToastDialog::moveToast(bool immediate, QWidget* parent)
{
    if (parent) {
        if (TOAST_MOVE_LOCK.contains(parent)) {
            return;
        }
        TOAST_MOVE_LOCK.insert(parent);
        const QList<ToastDialog*> live = liveToasts(parent);
        // All widths come first: rewrapping the text changes a toast's height, and each position
        // depends on the heights of the toasts before it.
        for (ToastDialog* toast : live) {
            toast->adjustWidth();
        }
        for (ToastDialog* toast : live) {
            toast->movePosition(immediate);
        }
        TOAST_MOVE_LOCK.remove(parent);
        return;
    }
    // Parents whose toasts are all gone (with the parent, perhaps) leave the registry.
    const QList<QWidget*> parents = TOASTS.keys();
    QList<ToastDialog*> all;
    for (QWidget* each : parents) {
        const QList<ToastDialog*> live = liveToasts(each);
        if (live.isEmpty()) {
            TOASTS.remove(each);
        }
        for (ToastDialog* toast : live) {
            toast->adjustWidth();
        }
        all << live;
    }
    for (ToastDialog* toast : std::as_const(all)) {
        toast->movePosition(immediate);
    }
}

void ToastDialog::updateToast(QWidget* parent)
{
    for (ToastDialog* toast : liveToasts(parent)) {
        toast->update();
    }
}

// For a parent 800 px wide and a toast of 200, this gives 580 on the right, 300 centred and 20 on
// the left.
int ToastDialog::columnX() const
{
    const int parentWidth = parentWidget()->width();
    if (layout & Right) {
        return parentWidth - width() - 20;
    }
    if (layout & HCenter) {
        return parentWidth / 2 - width() / 2;
    }
    return 20;
}

void ToastDialog::movePosition(bool immediate)
{
    QWidget* parent = parentWidget();
    int above = 0;
    const QList<QPointer<ToastDialog>> column = TOASTS.value(parent);
    // Adds up the toasts listed before this one in the same column; other columns share the list
    // but are skipped.
    for (const QPointer<ToastDialog>& toast : column) {
        if (toast == this) {
            break;
        }
        if (toast && toast->layout == layout) {
            above += toast->height() + GAP;
        }
    }
    // With toasts 42 px high in a parent of 600, a Top column starts at 40 and 92, a Bottom column
    // at 548 and 496.
    const int y = (layout & Bottom) ? parent->height() - height() - above - GAP : 40 + above;
    moveDynamic(columnX(), y, immediate);
}

void ToastDialog::moveDynamic(int x, int y, bool immediate)
{
    // A target of (0, 0) means not placed yet: the first position is taken at once, so a new toast
    // does not glide in from the corner.
    if ((targetX == 0 && targetY == 0) || immediate) {
        move(x, y);
    }
    targetX = x;
    targetY = y;
    // A glide already running simply continues towards the new target. After a direct move the
    // first tick finds the toast in place and stops the timer.
    if (moveTimerId == 0) {
        moveTimerId = startTimer(MOVE_TICK_MS, Qt::CoarseTimer);
    }
}

void ToastDialog::adjustWidth()
{
    // The style sheet can set the font, so it must be applied before the text is measured.
    ensurePolished();
    const int cap = int(float(parentWidget()->contentsRect().width()) / 3.0f * 2);
    // The text stays the same after construction, so an unchanged cap gives the same result. The
    // initial -1 makes the first call go through.
    if (cap == widthCap) {
        return;
    }
    widthCap = cap;
    setMaximumWidth(cap);
    // The layout fixes the toast at its contents' size, so the cap holds through the
    // label: a wrapped text takes all the room the cap leaves beside the icon and button.
    const QMargins margins = centralWidget->layout()->contentsMargins();
    // A contents width of 900 gives a cap of 600 and room for 600 - 8 - 8 - 18 - 20 = 546. The
    // button area's minimum is used because its actual width is not settled before the layout
    // runs. The lower limit of 1 covers very narrow parents.
    const int room = qMax(cap - margins.left() - margins.right() - img->width() - toolButton->minimumWidth(), 1);
    const bool wrap = oneLineWidth() > room;
    text->setWordWrap(wrap);
    if (wrap) {
        text->setFixedWidth(room);
    } else {
        // Undoes the fixed width of an earlier wrap, for when the parent has grown.
        text->setMinimumWidth(0);
        text->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Resizes now, because the callers read the height straight afterwards.
    adjustSize();
}

int ToastDialog::oneLineWidth() const
{
    if (text->textFormat() == Qt::PlainText) {
        int widest = 0;
        // Explicit line breaks hold even without wrapping, so the longest single line counts.
        for (const QString& line : text->text().split(QLatin1Char('\n'))) {
            widest = qMax(widest, text->fontMetrics().horizontalAdvance(line));
        }
        return widest;
    }
    // Rich text: the widest line as shown, not the length of the markup.
    QTextDocument document;
    document.setDefaultFont(text->font());
    document.setHtml(text->text());
    // Rounded up, since a width cut by a fraction of a pixel could force a wrap.
    return int(std::ceil(document.idealWidth()));
}

void ToastDialog::startCloseTimer()
{
    // Ends a timer still running, so a restart never leaves two of them.
    killCloseTimer();
    if (duration > 0) {
        closeTimerId = startTimer(duration, Qt::CoarseTimer);
    }
}

void ToastDialog::killCloseTimer()
{
    if (closeTimerId != 0) {
        killTimer(closeTimerId);
        closeTimerId = 0;
    }
}

// Hides the non-virtual QWidget::close(), so calls through a ToastDialog fade the toast instead of
// hiding it at once.
void ToastDialog::close()
{
    // The timer, the button and both registry functions can lead here; only the first call counts.
    if (closing) {
        return;
    }
    closing = true;
    removeToast(parentWidget(), this);
    closeButton->hide();
    closeButton->setEnabled(false);
    // Stops the glide, so the toast fades where it stands.
    if (moveTimerId != 0) {
        killTimer(moveTimerId);
        moveTimerId = 0;
    }
    killCloseTimer();
    // From the opacity reached so far, so a toast closed while fading in does not flash.
    animation->stop();
    animation->setStartValue(opacityEffect->opacity());
    animation->setEndValue(0.0);
    animation->setDuration(FADE_MS);
    animation->setEasingCurve(QEasingCurve::OutBack);
    // Connected only now, because the same animation runs the fade-in, whose end would otherwise
    // close the toast.
    connect(animation, &QVariantAnimation::finished, this, &QDialog::accept);
    animation->start();
}

void ToastDialog::onFinished(int)
{
    moveToast(false, nullptr);
    // Deferred, because this runs inside a signal sent by the toast itself.
    deleteLater();
}

void ToastDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // addToast() can close a toast before it is shown; starting the fade-in then would replace its
    // fade-out.
    if (closing) {
        return;
    }
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(FADE_MS);
    animation->setEasingCurve(QEasingCurve::OutBack);
    animation->start();
}

void ToastDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == closeTimerId) {
        close();
        return;
    }
    if (event->timerId() != moveTimerId) {
        QDialog::timerEvent(event);
        return;
    }
    const QPoint now = pos();
    // An exact match is always reached, since a rounded step never exceeds the remaining distance.
    if (now == QPoint(targetX, targetY)) {
        killTimer(moveTimerId);
        moveTimerId = 0;
        return;
    }
    // Each tick covers a tenth of the remaining way, so the glide slows down: from 100 towards 40
    // it goes to 94, then 88, and the last 10 px take one pixel per tick.
    move(now.x() + ceilOrFloor((targetX - now.x()) / 10.0), now.y() + ceilOrFloor((targetY - now.y()) / 10.0));
}

void ToastDialog::enterEvent(QEnterEvent* event)
{
    QDialog::enterEvent(event);
    // Ignored during a fade, so a toast on its way out does not get its close button back.
    if (animation->state() == QAbstractAnimation::Running) {
        return;
    }
    closeButton->show();
    killCloseTimer();
}

void ToastDialog::leaveEvent(QEvent* event)
{
    QDialog::leaveEvent(event);
    // Also keeps a toast that is fading out from starting a new close timer.
    if (animation->state() == QAbstractAnimation::Running) {
        return;
    }
    closeButton->hide();
    startCloseTimer();
}

void ToastDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    const int x = columnX();
    // The column's x follows the parent's width, so a difference here can mean that the parent was
    // resized. The toast moves at once, and the whole parent is then laid out without gliding,
    // which also renews the width caps.
    if (x != this->x()) {
        move(x, y());
        moveToast(true, parentWidget());
    }
}
