// The reading of the command line that comes before the application object, so tests can hand
// the application what main() would.
#include "app/CommandLine.cpp"
