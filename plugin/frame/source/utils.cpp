/*
 * utils.cpp - command-line output, paths, files, support-file search, the debug log, the
 * shell and temporary names.
 *
 *   PromptText, ShowPromptOrMessage, PrintErrorStatus, GraphScreen, ShowTextPage,
 *   ExchangeExpertLevel, SplitPath, MakePath, StripFileName, SlashesToBackslashes,
 *   ComparePathParts, FileExists, IsFileReadWrite, IsFileReadable, DeleteFileIfExists,
 *   RenameFile, GetCommonProgramFilesFolder,
 *   FindSupportFile, SupportFileNamed, zel_FindFile, WriteDebugLog, WriteDebugLogAnsi,
 * SetDebugLogPath, ShellExecuteFile, ClearSharedPath, GetSharedPath, MakeTempImageName,
 * MakeTempTifName, MakeNumberedFileName
 *
 * Paths take '/' and '\' as separators and are written with '/', the separator of the file
 * system; there are no drive letters.
 */
#include "frame/framestate.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zced.h"
#include "zwsys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

bool isSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

// The narrow form of a path, or false when it cannot be converted.
bool narrowPath(const wchar_t* path, char* buffer, int size) {
    return path && WideToAnsi(path, buffer, size) != nullptr;
}

// An empty path fails here, as does one whose narrow form needs more than 4096 bytes with its NUL,
// so both look like a missing file to the callers.
bool accessOk(const wchar_t* path, int mode) {
    char narrow[4096];
    return narrowPath(path, narrow, sizeof narrow) && narrow[0] && access(narrow, mode) == 0;
}

} // namespace

int PromptText(const wchar_t* text) {
    zcedPrompt(L"\n");
    return zcedPrompt(text ? text : L"");
}

void ShowPromptOrMessage(const wchar_t* text) {
    if (MessagesInBoxes()) {
        ShowWarningBox(text);
    } else {
        zcedPrompt(L"\n");
        zcedPrompt(text ? text : L"");
    }
}

// Zero is success and prints nothing. Any other status is returned unchanged after the message, so
// a caller can report and pass it on in one expression.
int PrintErrorStatus(int status, const wchar_t* context) {
    if (status == 0) return 0;
    const wchar_t* text = zcadErrorStatusText((Zcad::ErrorStatus)status);
    if (context)
        zcutPrintf(L" %s: %s \n", context, text);
    else
        zcutPrintf(L" Error: %s \n", text);
    return status;
}

int GraphScreen() {
    return zcedGraphScr() == RTNORM;
}

int ShowTextPage() {
    return zcedTextPage() == RTNORM;
}

// Returns the old level so that a second call can put it back. When the variable cannot be read,
// or is not a short, the old level is given as 0, and the new one is still written.
int ExchangeExpertLevel(int level) {
    resbuf rb = {};
    int previous = 0;
    if (zcedGetVar(GetPrompt(kPromptExpertVar), &rb) == RTNORM && rb.restype == RTSHORT)
        previous = rb.resval.rint;
    rb.restype = RTSHORT;
    rb.resval.rint = (short)level;
    zcedSetVar(GetPrompt(kPromptExpertVar), &rb);
    return previous;
}

// "a\b/plan.v2.tif" gives folder "a/b/", name "plan.v2" and extension ".tif"; drive stays empty.
// The extension keeps its dot and at most 10 characters in all, so its buffer needs 11; the folder
// and name buffers must be able to hold the whole path.
void SplitPath(const wchar_t* path, wchar_t* drive, wchar_t* folder, wchar_t* name,
               wchar_t* extension) {
    drive[0] = folder[0] = name[0] = extension[0] = 0;
    const wchar_t* rest = path;
    for (const wchar_t* p = path; *p; ++p)
        if (isSeparator(*p)) rest = p + 1;
    size_t n = 0;
    for (const wchar_t* p = path; p < rest; ++p)
        folder[n++] = isSeparator(*p) ? L'/' : *p;
    folder[n] = 0;
    // The search starts after the last separator, so a dot in a folder name, as in "v1.2/plan", is
    // not taken for an extension.
    const wchar_t* dot = wcsrchr(rest, L'.');
    size_t nameLength = dot ? (size_t)(dot - rest) : wcslen(rest);
    wmemcpy(name, rest, nameLength);
    name[nameLength] = 0;
    if (dot) {
        wcsncpy(extension, dot, 10);
        extension[10] = 0;
    }
}

// The inverse of SplitPath: no separator is added, so folder must end in one and extension must
// bring its dot. A null part counts as empty, and path must have room for 1024 characters.
void MakePath(wchar_t* path, const wchar_t* drive, const wchar_t* folder, const wchar_t* name,
              const wchar_t* extension) {
    swprintf(path, 1024, L"%ls%ls%ls%ls", drive ? drive : L"", folder ? folder : L"",
             name ? name : L"", extension ? extension : L"");
}

void StripFileName(wchar_t* path) {
    wchar_t* cut = wcsrchr(path, L'\\');
    if (!cut) cut = wcsrchr(path, L'/');
    if (cut) cut[1] = 0;
}

// Works in place and turns each '\' into '/', the direction the rest of this code writes paths in.
void SlashesToBackslashes(wchar_t* path) {
    for (; *path; ++path)
        if (*path == L'\\') *path = L'/';
}

// The three flags choose which parts must agree, ignoring case. An asked part that is empty in
// either path gives 0, even when it is empty in both, so two names without extensions do not match
// on extension.
int ComparePathParts(const wchar_t* path1, const wchar_t* path2, int folder, int name,
                     int extension) {
    if (!path1 || !path2) return 0;
    // Shared between calls, which keeps these large buffers off the stack but allows one
    // comparison at a time. Each path must fit in 1024 characters with its NUL.
    static wchar_t parts[2][4][1024];
    SplitPath(path1, parts[0][0], parts[0][1], parts[0][2], parts[0][3]);
    SplitPath(path2, parts[1][0], parts[1][1], parts[1][2], parts[1][3]);
    const int asked[4] = {0, folder, name, extension};
    for (int i = 1; i < 4; ++i) {
        if (!asked[i]) continue;
        if (!parts[0][i][0] || !parts[1][i][0] || wcscasecmp(parts[0][i], parts[1][i]) != 0)
            return 0;
    }
    return 1;
}

int FileExists(const wchar_t* path) {
    return accessOk(path, F_OK);
}

// A file another program holds cannot be replaced, whatever its permissions say (which a
// privileged user passes anyway).
int IsFileReadWrite(const wchar_t* path) {
    if (!accessOk(path, R_OK | W_OK)) return 0;
    char narrow[4096];
    // accessOk has already converted the same path into a buffer of this size, so the conversion
    // is expected to succeed and the answer rests on zwFileIsHeld.
    return narrowPath(path, narrow, sizeof narrow) && zwFileIsHeld(narrow) ? 0 : 1;
}

int IsFileReadable(const wchar_t* path) {
    return accessOk(path, R_OK);
}

// Removals and renames go through the host's file layer, which refuses a file another
// program holds open, as the system's own calls do.
int DeleteFileIfExists(const wchar_t* path) {
    char narrow[4096];
    // A file that is not there counts as deleted, and the system-error cell is left alone.
    if (!FileExists(path)) return 1;
    if (!narrowPath(path, narrow, sizeof narrow)) {
        SetLastSystemError(EINVAL);
        return 0;
    }
    if (zwRemoveFile(narrow) != 0) {
        SetLastSystemError((uint32_t)errno);
        return 0;
    }
    return 1;
}

// Returns 0 for success and -1 for failure, where DeleteFileIfExists returns 1 and 0. The reason
// for a failure is left in the system-error cell for PrintLastSystemError.
int RenameFile(const wchar_t* from, const wchar_t* to) {
    char narrowFrom[4096], narrowTo[4096];
    if (!narrowPath(from, narrowFrom, sizeof narrowFrom) ||
        !narrowPath(to, narrowTo, sizeof narrowTo)) {
        SetLastSystemError(EINVAL);
        return -1;
    }
    if (zwRenameFile(narrowFrom, narrowTo) != 0) {
        SetLastSystemError((uint32_t)errno);
        return -1;
    }
    return 0;
}

// Shared program components live under /usr/lib on this system; a fixed folder, as the
// system's own answer would be.
int GetCommonProgramFilesFolder(wchar_t* buffer) {
    if (!buffer) return 0;
    wcscpy(buffer, L"/usr/lib");
    return 1;
}

namespace {

// A support file installed beside the plug-in's own library (found when the host's search
// path does not name that folder).
int findBesideModule(const wchar_t* name, wchar_t* result, int resultChars) {
    Dl_info info;
    // The address of a function in this module makes dladdr name the plug-in's library rather than
    // the host program.
    if (!dladdr((void*)&FindSupportFile, &info) || !info.dli_fname) return RTERROR;
    const char* slash = strrchr(info.dli_fname, '/');
    if (!slash) return RTERROR;
    wchar_t folder[1024];
    // The + 1 keeps the slash, so the name can be appended directly: "/opt/x/lib.so" gives
    // "/opt/x/".
    std::string dir(info.dli_fname, (size_t)(slash - info.dli_fname + 1));
    if (!AnsiToWide(dir.c_str(), folder, 1024)) return RTERROR;
    std::wstring path = std::wstring(folder) + name;
    // The size check adds one for the NUL, since the wcscpy below has no limit of its own.
    if (!FileExists(path.c_str()) || (int)path.size() + 1 > resultChars) return RTERROR;
    wcscpy(result, path.c_str());
    return RTNORM;
}

} // namespace

// The host's search path wins; the plug-in's own folder is tried only after it fails. Use result
// only when RTNORM is returned.
int FindSupportFile(const wchar_t* name, wchar_t* result, int resultChars) {
    int status = zcedFindFile(name, result, (size_t)resultChars);
    return status == RTNORM ? status : findBesideModule(name, result, resultChars);
}

// Only a bare name is searched for. A name with a separator, or one the search does not find, is
// copied as given and cut to fit, so the caller gets a name to show or open even when no file
// exists.
wchar_t* SupportFileNamed(const wchar_t* name, wchar_t* result, int resultChars) {
    if (!result || resultChars < 1) return result;
    result[0] = 0;
    if (!name) return result;
    bool bare = name[0] && !wcschr(name, L'/') && !wcschr(name, L'\\');
    if (bare && FindSupportFile(name, result, resultChars) == RTNORM) return result;
    wcsncpy(result, name, (size_t)resultChars - 1);
    result[resultChars - 1] = 0;
    return result;
}

// The narrow front for FindSupportFile. result must hold 1024 bytes, as the buffer in loadTable
// does; a found path that does not fit is reported and gives RTERROR.
int zel_FindFile(const char* name, char* result) {
    wchar_t wideName[1024], widePath[1024];
    if (!AnsiToWide(name, wideName, 1024)) return RTERROR;
    int status = FindSupportFile(wideName, widePath, 1024);
    if (status != RTNORM) return status;
    if (!WideToAnsi(widePath, result, 1024)) {
        PrintLastSystemError();
        zcutPrintf(GetPrompt(kPromptPathTooLong), widePath);
        return RTERROR;
    }
    return status;
}

void SetDebugLogPath(const char* path) {
    snprintf(frame().debugLogPath, sizeof frame().debugLogPath, "%s", path ? path : "");
}

// Opens for appending and closes again on each call, so an entry is handed to the system before
// the call returns. A log that cannot be opened drops the entry silently. A path set by
// SetDebugLogPath comes before TMPDIR, and /tmp is last.
void WriteDebugLogAnsi(const char* text1, const char* text2) {
    char path[1024];
    if (frame().debugLogPath[0]) {
        snprintf(path, sizeof path, "%s", frame().debugLogPath);
    } else {
        const char* temp = getenv("TMPDIR");
        snprintf(path, sizeof path, "%s/debugZelRX.txt", temp && *temp ? temp : "/tmp");
    }
    FILE* log = fopen(path, "a");
    if (!log) return;
    fprintf(log, "%s : %s\n", text1 ? text1 : "", text2 ? text2 : "");
    fclose(log);
}

// A text that cannot be converted, or needs more than 1024 bytes with its NUL, is logged as empty,
// because WideToAnsi clears the buffer on failure.
void WriteDebugLog(const wchar_t* text1, const wchar_t* text2) {
    char a[1024], b[1024];
    WideToAnsi(text1 ? text1 : L"", a, sizeof a);
    WideToAnsi(text2 ? text2 : L"", b, sizeof b);
    WriteDebugLogAnsi(a, b);
}

int ShellExecuteFile(const wchar_t* file) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpFile = file;
    info.nShow = SW_HIDE;
    if (ShellExecuteExW(&info)) return 1;
    SetLastSystemError((uint32_t)errno);
    return 0;
}

void ClearSharedPath() {
    frame().sharedPath[0] = 0;
}

// Hands out the frame's own buffer, not a copy: what the caller writes is seen by later callers,
// and it must not be freed.
wchar_t* GetSharedPath() {
    return frame().sharedPath;
}

// Finds a free name but does not create the file. With TMPDIR unset, counter 3 and extension
// "tif", the first candidate is "/tmp/imagei3.tif". The extension comes without a dot, and name
// needs room for 1024 characters.
int MakeTempImageName(wchar_t* name, const wchar_t* extension, const wchar_t* fallbackFolder) {
    wchar_t base[1024];
    const char* temp = getenv("TMPDIR");
    wchar_t folder[1024];
    if (AnsiToWide(temp && *temp ? temp : "/tmp", folder, 1024)) {
        swprintf(base, 1024, L"%ls/image", folder);
    } else {
        swprintf(base, 1024, L"%ls", fallbackFolder ? fallbackFolder : L"");
    }
    int32_t& counter = frame().tempImageCounter;
    for (int n = counter; n < 9999; ++n) {
        wchar_t candidate[1024];
        swprintf(candidate, 1024, L"%lsi%d.%ls", base, n, extension);
        if (FileExists(candidate)) continue;
        wcscpy(name, candidate);
        // The next search starts past this number, so a name handed out but not yet created is not
        // offered again.
        counter = n + 1;
        return 1;
    }
    // Once the numbers run out the counter stays at the limit, and later calls return 0 without
    // looking at the disk.
    counter = 9999;
    return 0;
}

// The argument is the prefix on entry and the full name on success: "/tmp/" becomes
// "/tmp/zel1.tif" if that is free. The folder must end in a separator, and the buffer needs 1024
// characters. On failure it is unchanged.
int MakeTempTifName(wchar_t* folderAndName, int unused) {
    (void)unused;
    for (int n = 1; n <= 9998; ++n) {
        wchar_t candidate[1024];
        swprintf(candidate, 1024, L"%lszel%d.%ls", folderAndName, n, L"tif");
        if (FileExists(candidate)) continue;
        wcscpy(folderAndName, candidate);
        return 1;
    }
    return 0;
}

// A path that is still free is kept. Otherwise a number goes between stem and extension: with
// "/x/plan.tif" taken and extension "tif", "/x/plan1.tif" is tried first. path is rewritten in
// place and needs room for 1024 characters.
void MakeNumberedFileName(wchar_t* path, const wchar_t* extension) {
    if (!FileExists(path)) return;
    wchar_t stem[1024];
    wcsncpy(stem, path, 1023);
    stem[1023] = 0;
    wchar_t* dot = wcsrchr(stem, L'.');
    wchar_t* separator = wcsrchr(stem, L'/');
    wchar_t* backslash = wcsrchr(stem, L'\\');
    if (backslash > separator) separator = backslash;
    // Cuts the extension only when the dot lies after the last separator, so "/v1.2/plan" keeps
    // its folder intact.
    if (dot && (!separator || dot > separator)) *dot = 0;
    for (int n = 1; n <= 9998; ++n) {
        swprintf(path, 1024, L"%ls%d.%ls", stem, n, extension);
        if (!FileExists(path)) return;
    }
}
