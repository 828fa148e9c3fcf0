#include "ztil_testutil.h"
