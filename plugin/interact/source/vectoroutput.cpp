/*
 * vectoroutput.cpp - typing text into the host's command line.
 */
#include "interact/vectoroutput.h"
#include "zwwin.h"

#include <cwchar>

namespace {

LRESULT copyDataToMainWindow(const wchar_t* text) {
    COPYDATASTRUCT data = {};
    data.dwData = 1;
    // The host counts two bytes a character, the terminating zero included.
    data.cbData = (uint32_t)((wcslen(text) + 1) * 2);
    data.lpData = const_cast<wchar_t*>(text);
    return SendMessageW(zwMainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

} // namespace

int SendCommandLineText(const wchar_t* text) {
    copyDataToMainWindow(text ? text : L"");
    // The blank ends the answer the text began.
    return (int)copyDataToMainWindow(L" ");
}
