#include "zwhost_session.h"
#include <gtest/gtest.h>
