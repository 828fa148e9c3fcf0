// hostsvc.cpp - the host window's side of the system services: WM_COPYDATA to the main window
// types text into the command line (messages to dialog windows go to them), and the session
// shows the program starts.
#include "dlgstate.h"

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r = 0; zwDialogMessage(window, message, wParam, lParam, &r)) return r;
    if (!zwHostOrNull() || window != zwMainWindow() || message != WM_COPYDATA || !lParam) return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData != 1 || (data->cbData && !data->lpData)) return 0;
    // cbData counts UTF-16 bytes: two a character; the text ends at a zero or at its end.
    std::wstring text;
    const auto* units = static_cast<const wchar_t*>(data->lpData);
    for (size_t i = 0; i < data->cbData / 2 && units[i]; i++)
        text += units[i];
    zwTypeCommandLineText(text.c_str());
    return 1;
}

std::vector<ZwProgramStart> HostSession::programStarts() const {
    return zwProgramStarts();
}
