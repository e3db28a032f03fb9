// The screen-picture helpers live with the rest of the test support.
#pragma once
#include "tests/support/Telas.h"
