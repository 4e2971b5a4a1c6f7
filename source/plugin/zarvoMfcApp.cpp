#include "plugin/zarvoMfcApp.h"

ZarvoMfcWinApp theApp;

// The application factory for a library without main(): defines wxCreateApp (which checks the
// build options, then creates the ZarvoWxApp) and the initializer that points wx at it.
wxIMPLEMENT_APP_NO_MAIN(ZarvoWxApp);
