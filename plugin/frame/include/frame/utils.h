/*
 * utils.h - small services the whole plug-in shares: command-line output, conversion between
 * the ANSI code page and wide strings, paths, file tests, support-file search, the debug log,
 * the shell, temporary and numbered file names.
 *
 * Wide strings are wchar_t.  The "ANSI code page" is the host's active code page (UTF-8
 * unless a test installs another); it is read once, at the first conversion, and kept.
 * Paths accept '/' and '\' as separators and are produced with '/'.
 */
#ifndef ZELRAST_FRAME_UTILS_H
#define ZELRAST_FRAME_UTILS_H

#include <cstddef>
#include <cstdint>

struct CPINFO;

// 1 when the byte lies within one of the first five (low, high) lead-byte ranges of the code
// page; the zero pair that ends the table is no range.
int IsLeadByteInCodePage(unsigned char byte, const CPINFO* info);

/* ---- command line and host screen ---- */

// A line break, then the text; the host's status of the second write.
int PromptText(const wchar_t* text);
// A warning box in dialog mode (host above version 11 and dialog switches set), otherwise a
// line break and the text on the command line.
void ShowPromptOrMessage(const wchar_t* text);
// Prints nothing for 0; else " %s: %s \n" with the context or " Error: %s \n".  The code.
int PrintErrorStatus(int status, const wchar_t* context);
int GraphScreen();
int ShowTextPage();
// Sets the host's expert level (the 16-bit variable that decides which confirmations the host
// skips) and answers the level it held, 0 when it could not be read.
int ExchangeExpertLevel(int level);

/* ---- text conversion ---- */

// Into a caller's buffer; null when the conversion failed or the buffer is too small
// (WideToAnsi then leaves an empty string in the buffer).
[[nodiscard]] wchar_t* AnsiToWide(const char* text, wchar_t* buffer, int bufferChars);
char* WideToAnsi(const wchar_t* text, char* buffer, int bufferBytes);
// New strings of the needed size, freed with memFree; null on failure (out of memory is
// reported as engine error 1 first).
[[nodiscard]] wchar_t* AnsiToWideAlloc(const char* text);
[[nodiscard]] char* WideToAnsiAlloc(const wchar_t* text);
int GetCachedCodePage();
// Upper case of an OEM code page 850 byte: a..z and the 24 accented small letters of that
// code page give their capitals; other bytes, and values of 256 and above, are unchanged.
int UpperCaseByte(unsigned value);
// UpperCaseByte of every byte, in place; answers the text (null stays null).
char* UpperCaseString(char* text);
void ReportConversionError(const wchar_t* text);
void ReportConversionErrorIn(const wchar_t* place);

/* ---- paths (buffers of 1024 characters for whole paths) ---- */

// drive is always empty; folder keeps its trailing separator; extension keeps its dot and
// at most 10 characters.
void SplitPath(const wchar_t* path, wchar_t* drive, wchar_t* folder, wchar_t* name,
               wchar_t* extension);
void MakePath(wchar_t* path, const wchar_t* drive, const wchar_t* folder, const wchar_t* name,
              const wchar_t* extension);
void StripFileName(wchar_t* path);
// Writes every separator as the system's ('/').
void SlashesToBackslashes(wchar_t* path);
int ComparePathParts(const wchar_t* path1, const wchar_t* path2, int folder, int name,
                     int extension);

/* ---- files ---- */

int FileExists(const wchar_t* path);
int IsFileReadWrite(const wchar_t* path);
int IsFileReadable(const wchar_t* path);
// 1 when the file does not exist or was removed; 0 with the last system error set (EBUSY
// when another program holds it open).
int DeleteFileIfExists(const wchar_t* path);
// Gives a file a new name, as the C runtime's rename does: 0, or -1 with the last system
// error set (EBUSY when another program holds the file or the target open).
int RenameFile(const wchar_t* from, const wchar_t* to);
// The folder of components shared by several programs, "/usr/lib" (no trailing separator),
// into a buffer of 260 characters; 1 when stored, 0 for a null buffer.
int GetCommonProgramFilesFolder(wchar_t* buffer);

/* ---- support files ---- */

// The host's search, then the folder of the plug-in's own library (where the support files
// are installed with it); RTNORM (5100) with the full path in result when found.
[[nodiscard]] int FindSupportFile(const wchar_t* name, wchar_t* result, int resultChars);
// A file named without a folder as that search finds it; a name with a folder, or one not
// found, as it stands (cut to resultChars - 1).  result.
wchar_t* SupportFileNamed(const wchar_t* name, wchar_t* result, int resultChars);
// The same for narrow names; 5100 with the narrow full path (result of 1024 bytes), anything
// else meaning not found.
[[nodiscard]] int zel_FindFile(const char* name, char* result);

/* ---- debug log, shell, shared path ---- */

// Appends "text1 : text2\n" to the debug log; silent when it cannot be opened.
void WriteDebugLog(const wchar_t* text1, const wchar_t* text2);
void WriteDebugLogAnsi(const char* text1, const char* text2);
void SetDebugLogPath(const char* path);
// Runs the work of a host entry (a message, a command, a reactor notification).  An exception
// it throws ends the work there and is written to the debug log as "<where> : Exception",
// because the host must never see one.
template <class Work> void GuardHostEntry(const wchar_t* where, Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        WriteDebugLog(where, L"Exception");
    }
}
// Starts a program, or opens a document, through the host's shell with the default verb,
// hidden and without waiting; 1 when it was started, else 0 with the last system error set.
int ShellExecuteFile(const wchar_t* file);
void ClearSharedPath();
wchar_t* GetSharedPath();

/* ---- temporary and numbered names ---- */

// "<base>i<n>.<extension>" for the first free n from a counter shared by all calls; 0 when
// the counter reached 9999.
[[nodiscard]] int MakeTempImageName(wchar_t* name, const wchar_t* extension,
                                    const wchar_t* fallbackFolder);
// Replaces folder (in the same buffer) by "<folder>zel<n>.tif" for the first free n of 1..9998.
[[nodiscard]] int MakeTempTifName(wchar_t* folderAndName, int unused);
// When the file exists: "<path without extension><n>.<extension>" for the first free n.
void MakeNumberedFileName(wchar_t* path, const wchar_t* extension);

#endif
