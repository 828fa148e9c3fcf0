// zwsys.h - services of the host's operating environment that other programs share with it:
// the registry store (keys and text values under the current user), program start (the
// shell's execute call), the file layer through which files are removed and renamed, and the
// conversion between the system's bytes and wide text.
//
// They live in a small library of their own (zwsys), linked into the host library and into
// the programs beside it (the registry tool zwreg, the images-to-PDF program), so that all of
// them use one store in one way.
//
// Failures are errno values: the registry calls answer them (ERROR_SUCCESS is 0 and the
// ERROR_ names below are errno values), the other calls leave them in errno, so a caller can
// keep them as its last system error and print them with the C library's text.
//
// Registry store. One file holds every key and value: the file named by the environment
// variable ZWHOST_REGISTRY, or else "zelrast/registry" in the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config). Several processes share it: every change is made under a
// lock (a file beside it, "<store>.lock") and written by replacing the file whole, so a reader
// never sees half a change. Key paths (components separated by '\') and value names compare
// without regard to ASCII case; the first spelling is kept. Only text values (REG_SZ) are
// held.
//
// Sizes. Value data is wide text (wchar_t) and its sizes are counted as UTF-16 byte counts:
// two bytes per character, with the terminating zero, so a text of n characters has the size
// 2 * n + 2. A data buffer of size S must therefore hold S / 2 wchar_t. A query into a buffer
// that is too small answers ERROR_MORE_DATA with the needed size and fills nothing; a query
// without a buffer answers the size.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef uint32_t DWORD;
typedef uint8_t BYTE;
typedef int32_t LSTATUS;
typedef uint32_t REGSAM;
typedef int BOOL;
typedef void* HWND;
typedef void* HANDLE;
typedef struct ZwRegKey* HKEY;

// The one root the store holds.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))

enum : LSTATUS {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = ENOENT,    // no such key or value
    ERROR_ACCESS_DENIED = EACCES,     // the key was not opened for the operation
    ERROR_INVALID_HANDLE = EBADF,     // not an open key
    ERROR_INVALID_PARAMETER = EINVAL, // a bad key path or argument
    ERROR_MORE_DATA = EOVERFLOW,      // the buffer is too small
    ERROR_NOT_SUPPORTED = ENOTSUP,    // a value type other than REG_SZ
    ERROR_CANTOPEN = EIO,             // a key that cannot be opened for an outside reason
    ERROR_BADDB = EBADMSG,            // the store file is not a store
    ERROR_SHARING_VIOLATION = EBUSY,  // the file layer: another program holds the file open
};

enum : DWORD { REG_NONE = 0, REG_SZ = 1 };
enum : DWORD { REG_OPTION_NON_VOLATILE = 0 };
enum : DWORD { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };
enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

// Opens an existing key under an open key or HKEY_CURRENT_USER (a null or empty subKey opens
// the key itself); access decides which value calls the handle allows.
LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens the key, or creates it and the keys above it; *disposition (when given) says which.
LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* keyClass,
                        DWORD options, REGSAM access, const void* security, HKEY* result,
                        DWORD* disposition);
// Reads a value (null or empty name: the key's default value); see Sizes above.
LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataBytes);
// Sets a REG_SZ value from dataBytes / 2 wide characters (the text ends at the first zero).
LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataBytes);
LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name);
LSTATUS RegCloseKey(HKEY key);

// One value of the store, for the tool and the tests.
struct ZwRegValue {
    std::wstring key, name, text;
};
// The values of a key (or, for an empty key path, every key's) in store order, and in *keys
// the keys themselves (also those without values). 0 or an errno value (ERROR_FILE_NOT_FOUND
// for a key that is not there).
LSTATUS zwRegistryList(const std::wstring& key, std::vector<ZwRegValue>& values,
                       std::vector<std::wstring>* keys = nullptr);
// The file the store lives in.
std::string zwRegistryFile();

// ---- Program start ------------------------------------------------------------------------------

// The shell's execute request. Only the size, the verb, the file, the parameters, the folder
// and the show state are read; the size must be sizeof(SHELLEXECUTEINFOW).
struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    uint32_t fMask;
    HWND hwnd;
    const wchar_t* lpVerb;
    const wchar_t* lpFile;
    const wchar_t* lpParameters;
    const wchar_t* lpDirectory;
    int nShow;
    void* hInstApp;
    void* lpIDList;
    const wchar_t* lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    union {
        HANDLE hIcon;
        HANDLE hMonitor;
    };
    HANDLE hProcess;
};
enum { SW_HIDE = 0, SW_SHOWNORMAL = 1 };

// Starts a program, or opens a document with the system's opener, without waiting for it.
// The verb must be empty or "open". A file that is an executable regular file is a program
// and is started as it is named (names ending in ".exe" included); a name without '/' is
// looked for in the folder given, the current folder, then PATH. Any other file is a
// document: it is opened by the program that ZWHOST_OPENER names, or, when that is not set,
// only recorded. The child runs in a session of its own with its output appended to the
// program log (ZWHOST_PROGRAM_LOG, or else "zelrast/programs.log" in $XDG_STATE_HOME or
// ~/.local/state), where every request is also written as a line. TRUE when started (or
// recorded); FALSE with errno (ENOENT a missing file, EACCES a ".exe" that may not run,
// EOPNOTSUPP another verb, EINVAL a bad request).
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// One request of ShellExecuteExW, as the host session shows it.
struct ZwProgramStart {
    std::wstring verb;       // as given ("" for the default)
    std::wstring file;       // as given
    std::wstring path;       // the file found ("" when none)
    std::wstring parameters; // as given
    std::wstring opener;     // the opener of a document ("" for a program, or none set)
    int show = 0;
    bool program = false;  // a program (else a document)
    bool started = false;  // a process was started (else refused or only recorded)
    int error = 0;         // errno of a refusal
    long long process = 0; // the started process id
};
// The requests of this process, oldest first (the host session shows the same).
std::vector<ZwProgramStart> zwProgramStarts();
void zwClearProgramStarts();
// With true, requests are checked and recorded but nothing is started (tests).
void zwSetProgramStartRecordOnly(bool recordOnly);
// The program log.
std::string zwProgramLogFile();

// ---- File layer ---------------------------------------------------------------------------------

// Removes or renames a file as remove() and rename() do, but refuses, with errno
// ERROR_SHARING_VIOLATION (EBUSY), a file that another program holds open: one on which
// another open file holds a lock (flock), as zwHoldFile takes it. For rename both the source
// and an existing target count. 0, or -1 with errno.
int zwRemoveFile(const char* path);
int zwRenameFile(const char* from, const char* to);
// Holds a file open as another program that denies others its removal would: answers a
// token (>= 0) for zwReleaseFile, or -1 with errno.
int zwHoldFile(const char* path);
void zwReleaseFile(int token);
// True when another program holds the file open as zwHoldFile does, so that it may be
// neither removed nor replaced.
bool zwFileIsHeld(const char* path);

// ---- Text of the system -------------------------------------------------------------------------

// Text from the system (file names, arguments, script lines) as the host holds it: UTF-8,
// where bytes that are not UTF-8 become U+DC80..U+DCFF so that zwHostBytes gives the same
// bytes back and such files open.
std::wstring zwHostText(const std::string& bytes);
std::string zwHostBytes(const std::wstring& text);
