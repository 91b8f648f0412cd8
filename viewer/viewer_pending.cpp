// Callbacks and routines not built yet: each accepts its call and does nothing.
#include "viewer/options.h"
#include "viewer/viewer_callbacks.h"

#define QEL_PENDING(name)                                                        \
    QEL_VIEWER_CALLBACK(name) {                                                  \
        (void)panel, (void)control, (void)event, (void)data, (void)d1, (void)d2; \
        return 0;                                                                \
    }

QEL_PENDING(OPTION_F)
QEL_PENDING(OPTION_DONE_F)
QEL_PENDING(OPTION_DEFAULT_F)
QEL_PENDING(TABLE_F)
QEL_PENDING(EXPORT_CSV_F)
QEL_PENDING(EXPORT_JPEG_F)
QEL_PENDING(PRINT_F)
