#pragma once

#include "shell/gvdialog.h"

class ImageCropView;
class QPushButton;
class QSlider;
class SvgToolButton;

// A window dialog ("图片裁剪") to choose an image file and crop it to a fixed size with
// zoom and quarter turns. cropImage() asks for a file first when no path is given and
// returns the cropped image of exactly the asked size, or a null pixmap when the user
// cancels (also when no file was chosen; then no crop dialog is built).
class ImageCropDialog : public GvDialog
{
    Q_OBJECT
public:
    // The filter of the file dialog: Qt separates patterns by spaces.
    static const QString IMAGE_FILTER;

    ImageCropDialog(QWidget* parent, int width, int height, const QString& path);

    static QPixmap cropImage(QWidget* parent, int width, int height, const QString& path);

    // Asks for an image file and shows it; the chosen path, empty when cancelled.
    QString selectFile();
    // The crop rectangle's part of the image at the crop size.
    QPixmap getImage();

protected:
    void init() override;

private:
    void loadImage(const QString& path);
    void onZoomChanged(float zoom);
    void setQss();

    ImageCropView* imageCropView;
    QPushButton* selectImage;
    SvgToolButton* reduceZoom;
    QSlider* zoomSlider;
    SvgToolButton* increaseZoom;
    SvgToolButton* counterclockwiseRotate;
    SvgToolButton* clockwiseRotate;
    QPushButton* finish;
};
