// zwwin.h - the few Windows services the plug-in needs from its host environment, as the
// stand-in host provides them on Linux: message boxes (written to the transcript and answered
// from the script), text sent to the main window, the "ANSI code page" service and wide
// formatting with Windows rules.
//
// Code page: UTF-8 (65001, MaxCharSize 4, no lead bytes) unless a test installs a double-byte
// description with zwSetDoubleByteCodePage. In double-byte mode a lead byte followed by a
// trail byte converts to U+F0000 + (lead << 8 | trail) and back, bytes below 0x80 are ASCII
// and other single bytes are Latin-1, so text round-trips exactly.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

typedef void* HWND;
typedef unsigned int UINT;
typedef int BOOL;

enum {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a message box: "[caption] text" and the buttons go to the transcript; the answer is
// the next "msgbox ok|cancel|yes|no|abort|retry|ignore" script line. Without one the default
// button answers and the box is recorded as unanswered.
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
HWND GetActiveWindow();
// A token handle of the host's main window.
HWND zwMainWindow();

// Messages to the host's windows: WM_COPYDATA with dwData 1 to the main window types its
// text (wide characters; cbData counts two bytes a character, the terminating zero included)
// into the command line, in front of the answers waiting, as if the user typed it there: a
// blank or a line end ends one answer. Answers 1 when the text was taken, 0 for any other
// window, message or data, and without a session.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
enum { WM_COPYDATA = 0x004A };
struct COPYDATASTRUCT {
    uintptr_t dwData;
    uint32_t cbData;
    void* lpData;
};
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

enum { CP_ACP = 0, CP_UTF8 = 65001, MAX_LEADBYTES = 12, MAX_DEFAULTCHAR = 2 };
struct CPINFO {
    UINT MaxCharSize;
    unsigned char DefaultChar[MAX_DEFAULTCHAR];
    unsigned char LeadByte[MAX_LEADBYTES]; // pairs of inclusive ranges, ended by 0, 0
};
UINT GetACP();
BOOL GetCPInfo(UINT codePage, CPINFO* info);
// Windows semantics: a source length of -1 includes the terminator; a destination size of 0
// asks for the needed size. Answers the number of units written (or needed), 0 on failure.
int MultiByteToWideChar(UINT codePage, uint32_t flags, const char* src, int srcLen, wchar_t* dst,
                        int dstSize);
int WideCharToMultiByte(UINT codePage, uint32_t flags, const wchar_t* src, int srcLen, char* dst,
                        int dstSize, const char* defaultChar, BOOL* usedDefault);
BOOL IsDBCSLeadByte(unsigned char c);

// Test hooks: install a double-byte description (codePage e.g. 932, lead ranges as pairs
// ended by 0, 0), or go back to UTF-8.
void zwSetDoubleByteCodePage(UINT codePage, const unsigned char* leadRanges);
void zwSetUtf8CodePage();

// Wide formatting with Windows rules (%s, %c wide; %S, %C narrow; %ls, %hs explicit).
// Answers the length written, or -1 when the result did not fit (the buffer then holds the
// truncated, terminated text).
int zwVsnwprintf(wchar_t* buf, size_t size, const wchar_t* format, va_list ap);
int zwSnwprintf(wchar_t* buf, size_t size, const wchar_t* format, ...);
