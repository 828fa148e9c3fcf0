// zelinternal.h - what the colour library's dialogs share: showing themselves in the host's
// transcript (where a message box or prompt writes too) and their records for tests.
#pragma once

#include "zced.h"

#include <string>

inline void zelSay(const std::wstring& text) {
    zcutPrintf(L"%ls", text.c_str());
}

// Forgets the records of ordinals 3 and 4.
void zelForgetCallRecords();
