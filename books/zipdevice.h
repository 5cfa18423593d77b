#pragma once

#include <ioapi.h>

class QIODevice;

// minizip's file functions over an open device, so that a zip file can be written through
// a QSaveFile and put in place only once complete. The handle minizip opens is the device
// itself whatever name it is given; closing it leaves the device open for its owner.
zlib_filefunc64_def zipDeviceFunctions(QIODevice* device);
