// The main of the platform core tests.
#include "tests/support/test_main.h"

PX_TEST_MAIN
