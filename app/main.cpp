// qelcenter's entry point.
#include "app/my_app.h"

wxIMPLEMENT_APP(MyApp);
