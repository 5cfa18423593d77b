// Warns, as Qt does on platforms without threaded pixmaps, whenever the code linked into
// this test makes a pixmap or an icon outside the GUI thread. The desktop platforms (and
// the offscreen one the tests run on) allow it silently, so the test could not see the
// fault otherwise. The functions below stand in for Qt's own (same symbols, found first
// by the linker) and hand each call on to Qt's (dlsym RTLD_NEXT). No Qt GUI header is
// included here: their declarations would clash with these definitions.
#include <QCoreApplication>
#include <QThread>

#include <dlfcn.h>

namespace {

void warnOffGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        qWarning("QPixmap: It is not safe to use pixmaps outside the GUI thread");
    }
}

template <typename Function>
Function qtOwn(const char* symbol)
{
    void* found = dlsym(RTLD_NEXT, symbol);
    if (!found) {
        qFatal("guithreadguard: %s not found", symbol);
    }
    return reinterpret_cast<Function>(found);
}

} // namespace

// Itanium C++ ABI names and calling forms of the Qt 6 functions the book code could reach.
extern "C" {

// QPixmap::QPixmap()
void _ZN7QPixmapC1Ev(void* self)
{
    static const auto own = qtOwn<void (*)(void*)>("_ZN7QPixmapC1Ev");
    warnOffGuiThread();
    own(self);
}

// QPixmap QPixmap::fromImage(const QImage&, Qt::ImageConversionFlags)
void _ZN7QPixmap9fromImageERK6QImage6QFlagsIN2Qt19ImageConversionFlagEE(void* result, const void* image, int flags)
{
    static const auto own =
        qtOwn<void (*)(void*, const void*, int)>("_ZN7QPixmap9fromImageERK6QImage6QFlagsIN2Qt19ImageConversionFlagEE");
    warnOffGuiThread();
    own(result, image, flags);
}

// bool QPixmap::loadFromData(const uchar*, uint, const char*, Qt::ImageConversionFlags)
bool _ZN7QPixmap12loadFromDataEPKhjPKc6QFlagsIN2Qt19ImageConversionFlagEE(void* self, const unsigned char* data,
                                                                          unsigned int size, const char* format,
                                                                          int flags)
{
    static const auto own = qtOwn<bool (*)(void*, const unsigned char*, unsigned int, const char*, int)>(
        "_ZN7QPixmap12loadFromDataEPKhjPKc6QFlagsIN2Qt19ImageConversionFlagEE");
    warnOffGuiThread();
    return own(self, data, size, format, flags);
}

// QIcon::QIcon(const QPixmap&), QIcon::QIcon(const QString&), QIcon::QIcon(const QIcon&)
void _ZN5QIconC1ERK7QPixmap(void* self, const void* pixmap)
{
    static const auto own = qtOwn<void (*)(void*, const void*)>("_ZN5QIconC1ERK7QPixmap");
    warnOffGuiThread();
    own(self, pixmap);
}

void _ZN5QIconC1ERK7QString(void* self, const void* path)
{
    static const auto own = qtOwn<void (*)(void*, const void*)>("_ZN5QIconC1ERK7QString");
    warnOffGuiThread();
    own(self, path);
}

void _ZN5QIconC1ERKS_(void* self, const void* other)
{
    static const auto own = qtOwn<void (*)(void*, const void*)>("_ZN5QIconC1ERKS_");
    warnOffGuiThread();
    own(self, other);
}

} // extern "C"
