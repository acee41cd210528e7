// The main of the drill and practice-exam build tests: a Qt application and strict test services
// for the process.
#include "tests/support/qt_test_main.h"

PX_QT_TEST_MAIN
