// The application object itself, so tests run the real App with its own main().
#include "app/App.cpp"

wxIMPLEMENT_APP_NO_MAIN(App);
