/*
 * Exports the library's classes while it is built and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(GVWIDGETS_LIBRARY)
#define GVWIDGETS_EXPORT Q_DECL_EXPORT
#else
#define GVWIDGETS_EXPORT Q_DECL_IMPORT
#endif
