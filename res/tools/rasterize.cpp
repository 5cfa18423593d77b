// Build-time tool: renders an SVG drawing to a raster image of a given size.
// Usage: gvrasterize <input.svg> <width> <height> <output.png|output.ico>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Must come before QGuiApplication is constructed, which loads the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts too: 5 is that plus four arguments.
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: gvrasterize <input.svg> <width> <height> <output>\n");
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    const int width = args.at(2).toInt();
    const int height = args.at(3).toInt();
    // toInt() gives 0 for text that is no number, so "abc" as a width is refused here as well.
    if (!renderer.isValid() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "gvrasterize: cannot render %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the drawing paints
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(args.at(4))) {
        std::fprintf(stderr, "gvrasterize: cannot write %s\n", qPrintable(args.at(4)));
        return 1;
    }
    return 0;
}
