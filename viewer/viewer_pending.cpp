// Callbacks not built yet: each accepts its event and does nothing.
#include "viewer/viewer_callbacks.h"

#define QEL_PENDING(name)                                                        \
    QEL_VIEWER_CALLBACK(name) {                                                  \
        (void)panel, (void)control, (void)event, (void)data, (void)d1, (void)d2; \
        return 0;                                                                \
    }

QEL_PENDING(OPEN_PACK_F)
QEL_PENDING(HELP_F)
QEL_PENDING(OPTION_F)
QEL_PENDING(DONE_F)
QEL_PENDING(OPTION_DONE_F)
QEL_PENDING(OPTION_DEFAULT_F)
QEL_PENDING(TABLE_F)
QEL_PENDING(GRAPH_F)
QEL_PENDING(CURSOR_F)
QEL_PENDING(XSCALE_ORIGIN_F)
QEL_PENDING(TIME_START_F)
QEL_PENDING(TIME_END_F)
QEL_PENDING(CLONE_F)
QEL_PENDING(HARM_TAB_TABLE_F)
QEL_PENDING(EXPORT_CSV_F)
QEL_PENDING(EXPORT_JPEG_F)
QEL_PENDING(PRINT_F)
