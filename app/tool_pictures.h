// Toolbar pictures (48 x 48, XPM) and the window icon "mondrian" of qelcenter.
#pragma once

// Declares XPM pictures as arrays of C strings with unknown bounds, so sizeof does not work on
// them through this header. A const array has internal linkage by default in C++, so the source
// defining one must see this declaration or repeat extern.
extern const char* const tool_connect_xpm[];
extern const char* const tool_settings_xpm[];
extern const char* const tool_clock_xpm[];
extern const char* const tool_online_xpm[];
extern const char* const tool_db_params_xpm[];
extern const char* const tool_db_record_xpm[];
extern const char* const tool_db_export_xpm[];
extern const char* const tool_new_config_xpm[];
extern const char* const tool_edit_config_xpm[];
extern const char* const tool_setup_report_xpm[];
extern const char* const tool_read_device_xpm[];
extern const char* const tool_log_export_xpm[];
extern const char* const tool_viewer_xpm[];
extern const char* const tool_xlsjoin_xpm[];
extern const char* const tool_wizard_xpm[];
extern const char* const tool_about_xpm[];
extern const char* const mondrian_xpm[];
