// The main of the class-layer tests.
#include "tests/support/test_main.h"

PX_TEST_MAIN
