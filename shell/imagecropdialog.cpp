/*
 * Builds a dialog around an ImageCropView, which holds the picture and the zoom, and wires a
 * slider and buttons to it. cropImage() settles on a file, runs the dialog and reads the cropped
 * picture out of it. The buttons and the slider ask the view for a new zoom, and the view's
 * onZoomChanged signal brings the slider back in line. The constructor lays out the widgets and
 * loads the picture; init() makes the connections and then syncs the slider once by hand.
 */
#include "shell/imagecropdialog.h"

#include "core/utils.h"
#include "shell/toastdialog.h"
#include "widgets/imagecropview.h"
#include "widgets/svgtoolbutton.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

const QString SHEET = QStringLiteral(":/res/skin/dialog/cropviewdialog.qss");
const QString CAPTION = QStringLiteral("选择图片");

// The fixed 26 px button around a 16 px icon leaves 5 px on every side. The parent owns the
// button, so callers keep plain pointers.
SvgToolButton* toolButton(QWidget* parent, const QString& name, const QString& svg)
{
    auto* button = new SvgToolButton(parent);
    button->setObjectName(name);
    button->setSvgFile(svg);
    button->setFixedSize(26, 26);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

const QString ImageCropDialog::IMAGE_FILTER = QStringLiteral("图片文件(*.jpg *.jpeg *.png *.bmp *.gif)");

ImageCropDialog::ImageCropDialog(QWidget* parent, int width, int height, const QString& path)
    : GvDialog(parent, Qt::Dialog, false, true)
{
    setObjectName(QStringLiteral("ImageCropDialog"));
    setWindowTitle(QStringLiteral("图片裁剪"));
    resize(380, 439);
    auto* imageCropLayout = new QVBoxLayout(this);
    imageCropLayout->setObjectName(QStringLiteral("imageCropLayout"));
    imageCropLayout->setSpacing(6);
    imageCropLayout->setContentsMargins(0, 0, 0, 0);
    addTitleBar(imageCropLayout, QStringLiteral("图片裁剪"));

    auto* mainLayout = new QVBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setContentsMargins(10, 0, 10, 10);
    imageCropView = new ImageCropView(this);
    imageCropView->setObjectName(QStringLiteral("imageCropView"));
    // The 380 px dialog less the two 10 px side margins of mainLayout leaves just these 360 px, so
    // a change to one number needs the others.
    imageCropView->setMinimumSize(360, 360);
    // Stretch 1 hands extra height to the view; the button row below keeps its own.
    mainLayout->addWidget(imageCropView, 1);

    auto* bottomLayout = new QHBoxLayout();
    bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    selectImage = new QPushButton(QStringLiteral("选择图片"), this);
    selectImage->setObjectName(QStringLiteral("selectImage"));
    bottomLayout->addWidget(selectImage);
    auto* zoomButtonLayout = new QHBoxLayout();
    zoomButtonLayout->setObjectName(QStringLiteral("zoomButtonLayout"));
    zoomButtonLayout->setSpacing(0);
    reduceZoom = toolButton(this, QStringLiteral("reduceZoom"), QStringLiteral(":/res/svg/ic_reduce.svg"));
    zoomSlider = new QSlider(Qt::Horizontal, this);
    zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    increaseZoom = toolButton(this, QStringLiteral("increaseZoom"), QStringLiteral(":/res/svg/ic_add.svg"));
    counterclockwiseRotate = toolButton(this, QStringLiteral("counterclockwiseRotate"),
                                        QStringLiteral(":/res/svg/ic_rotate_counterclockwise.svg"));
    clockwiseRotate =
        toolButton(this, QStringLiteral("clockwiseRotate"), QStringLiteral(":/res/svg/ic_rotate_clockwise.svg"));
    zoomButtonLayout->addWidget(reduceZoom);
    zoomButtonLayout->addWidget(zoomSlider, 1);
    zoomButtonLayout->addWidget(increaseZoom);
    zoomButtonLayout->addWidget(counterclockwiseRotate);
    zoomButtonLayout->addWidget(clockwiseRotate);
    bottomLayout->addLayout(zoomButtonLayout, 1);
    finish = new QPushButton(QStringLiteral("确认裁剪"), this);
    finish->setObjectName(QStringLiteral("finish"));
    bottomLayout->addWidget(finish);
    mainLayout->addLayout(bottomLayout);
    imageCropLayout->addLayout(mainLayout);

    // Runs once the children exist and carry their object names, so that selectors by name in the
    // sheet have something to match.
    setQss();
    Utils::SetBorderOrTitleBar(this);
    if (!path.isEmpty()) {
        loadImage(path);
    }
    // These are the constructor's parameters, the crop size asked for; they hide QWidget's width()
    // and height(), which would give the size of the dialog.
    imageCropView->setCropScale(width, height);
}

QPixmap ImageCropDialog::cropImage(QWidget* parent, int width, int height, const QString& path)
{
    QString file = path;
    if (file.isEmpty()) {
        file = QFileDialog::getOpenFileName(parent, CAPTION, QString(), IMAGE_FILTER);
        if (file.isEmpty()) {
            return QPixmap();
        }
    }
    // The parent may go while the dialog runs its loop, taking the dialog with it.
    return runDialog(new ImageCropDialog(parent, width, height, file), [](ImageCropDialog& dialog) {
               return dialog.getImage();
           }).value_or(QPixmap());
}

// Serves both as a slot of the selectImage button, where the result is dropped, and as a call.
// Cancelling keeps the picture already shown. The path comes back even if the file could not be
// read, so a non-empty result does not prove that a picture was loaded.
QString ImageCropDialog::selectFile()
{
    const QString path = QFileDialog::getOpenFileName(this, CAPTION, QString(), IMAGE_FILTER);
    if (!path.isEmpty()) {
        loadImage(path);
    }
    return path;
}

QPixmap ImageCropDialog::getImage()
{
    return imageCropView->getCroppedImage();
}

void ImageCropDialog::loadImage(const QString& path)
{
    // QPixmap does not throw on a missing or undecodable file; it stays null, and that is the one
    // sign of failure tested here.
    const QPixmap image(path);
    if (image.isNull()) {
        ToastDialog::error(this, QStringLiteral("无法读取图片"));
    }
    imageCropView->setImage(image);
}

void ImageCropDialog::init()
{
    connect(selectImage, &QPushButton::clicked, this, &ImageCropDialog::selectFile);
    connect(imageCropView, &ImageCropView::onZoomChanged, this, &ImageCropDialog::onZoomChanged);
    // The slider counts in hundredths because QSlider holds integers: position 150 is zoom 1.5.
    // sliderMoved comes from dragging and not from setValue(), so the update made in
    // onZoomChanged() does not come back here as a new request.
    connect(zoomSlider, &QSlider::sliderMoved, imageCropView, [this](int value) {
        imageCropView->setZoom(float(value) / 100);
    });
    connect(increaseZoom, &QToolButton::clicked, imageCropView, [this] {
        // One click is worth 0.1, or 10 slider steps. The new zoom starts from the view's value
        // and not from the slider's, which has lost the digits after the hundredths.
        imageCropView->setZoom(imageCropView->getZoom() + 0.1f);
    });
    connect(reduceZoom, &QToolButton::clicked, imageCropView, [this] {
        imageCropView->setZoom(imageCropView->getZoom() - 0.1f);
    });
    connect(clockwiseRotate, &QToolButton::clicked, imageCropView, [this] { imageCropView->rotate90(true); });
    connect(counterclockwiseRotate, &QToolButton::clicked, imageCropView, [this] { imageCropView->rotate90(false); });
    connect(finish, &QPushButton::clicked, this, &ImageCropDialog::accept);
    // The view fixed its zoom while the dialog was laid out, before these connections.
    onZoomChanged(imageCropView->getZoom());
}

void ImageCropDialog::onZoomChanged(float zoom)
{
    // The range goes first because setValue() clamps to the range in force: with QSlider's default
    // 0 to 99, a zoom of 1.5 would stop at 99 instead of 150. The limits are read from the view at
    // each change, so the slider follows them if they move.
    zoomSlider->setRange(int(imageCropView->getMinZoom() * 100), int(imageCropView->getMaxZoom() * 100));
    // int() cuts off the fraction, so zoom 1.239 stands at 123. Both the test and the assignment
    // round the same way, which keeps equal positions from being set again.
    if (zoomSlider->value() != int(zoom * 100)) {
        zoomSlider->setValue(int(zoom * 100));
    }
}

void ImageCropDialog::setQss()
{
    Utils::SetWidgetStyleSheet(this, SHEET);
}
