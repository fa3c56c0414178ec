/*
 * Exports the marked classes where VULTARA_LIBRARY is defined and imports them elsewhere.
 */
#ifndef VULTARAEXPORT_H
#define VULTARAEXPORT_H

#include <QtGlobal>

#if defined(VULTARA_LIBRARY)
#define VULTARA_EXPORT Q_DECL_EXPORT
#else
#define VULTARA_EXPORT Q_DECL_IMPORT
#endif

#endif // VULTARAEXPORT_H
