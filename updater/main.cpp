// qelupdate: the firmware updater.
#include "updater/my_app.h"

wxIMPLEMENT_APP(MyApp);
