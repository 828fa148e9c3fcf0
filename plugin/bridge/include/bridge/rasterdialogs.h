/*
 * rasterdialogs.h - asking the user for a raster file to open or to save, and the backup copy
 * of a raster file that a save replaces.
 *
 * Each question runs one of five dialog routines: the host's common file dialog when its
 * file-dialog variable (dialog prompt 19) is on, the command line otherwise.  They propose a
 * name, keep the last folder used, complete missing extensions, refuse missing folders and
 * ask before an existing file is overwritten.  A file name travels as four parts: drive
 * (always empty), folder (with its trailing separator), name and extension (dot first), in
 * buffers of kRasterPathChars and kRasterExtChars characters.  Results are 1 (chosen) or 0
 * (cancelled).
 */
#ifndef ZELRAST_BRIDGE_RASTERDIALOGS_H
#define ZELRAST_BRIDGE_RASTERDIALOGS_H

#include "frame/filetypes.h"
#include "frame/keywords.h"
#include "zwcommdlg.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

inline constexpr int kRasterPathChars = 1024;
inline constexpr int kRasterExtChars = 16;

// What the dialogs keep between calls (a part of the bridge's state record).
struct RasterDialogState {
    // The folder any raster dialog used last; empty at load, never reset.
    wchar_t lastRasterFolder[kRasterPathChars] = {};
    // The table the save dialogs' hook consults; each save dialog sets it before it opens.
    const CFileTypeTable* dialogFileTypes = nullptr;
    wchar_t colorSaveFilter[256] = L"TIFF Uncomp.(*.TIF)|*.TIF|Bitmap Uncompressed(*.BMP)|*.BMP||";
    // 1 while GCREATE saves the raster it has just made: no backup copy then.
    int32_t suppressBackup = 0;
    // The name ChooseImageToSave answers.
    wchar_t saveName[kRasterPathChars] = {};
    // Backups made for a write that has not ended yet: the file's real path, the backup's
    // name.  A write that fails removes its backup, so nothing is left when nothing was written.
    std::map<std::string, std::wstring> freshBackups;
};

// An existing raster file: the prompt is a format with one %s (the proposed name) for the
// command line; path proposes the file and receives the full path found; defaultExtension
// (dot first) completes a name without extension, then each of the null-terminated list;
// extension receives the file's extension.  bitonal chooses the bitonal types.  A file that
// is not found is reported (prompt 57) and the question is asked again.  The keyword table
// is not consulted.
int GetRasterFileToOpen(const KeywordEntry* formats, const wchar_t* prompt, wchar_t* path,
                        wchar_t* defaultExtension, wchar_t* const* extensions, wchar_t* extension,
                        int bitonal);
// A raster file to write: path proposes it and receives the choice; an empty folder becomes
// the record's raster folder before the dialog and defaultFolder after it.  dialogKind 1: the
// active image's own raster; 0: the host image of the save definition (its organisation
// chooses the bitonal or the colour dialog; 0 without one).  *writerCode receives what the
// dialog chose and is kept otherwise.  After the choice, with makeBackup (and no suppression)
// an existing target is first copied to its name with the record's backup extension.
int GetRasterFileToSave(const KeywordEntry* formats, const wchar_t* prompt, wchar_t* path,
                        const wchar_t* defaultFolder, const wchar_t* defaultExtension,
                        int makeBackup, wchar_t* extension, int dialogKind, int32_t* writerCode);

// The five routines (the open ones answer 0 at once when confirmOverwrite is 1; the save ones
// are always called with 1).  The parts are proposals in and the choice out.
int RunImageOpenDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive, wchar_t* folder,
                       wchar_t* name, wchar_t* extension);
int RunBitonalOpenDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                         wchar_t* folder, wchar_t* name, wchar_t* extension);
// Also stores the chosen type's rioFormat code in the current record's saveFormat; the code
// out is HostWriterCodeOfFormat of it.
int RunRasterSaveDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                        wchar_t* folder, wchar_t* name, wchar_t* extension, int32_t* code);
int RunBitonalImageSaveDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                              wchar_t* folder, wchar_t* name, wchar_t* extension, int32_t* code);
int RunColorImageSaveDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                            wchar_t* folder, wchar_t* name, wchar_t* extension, int oneBytePerPixel,
                            int32_t* code);

// The save dialogs' hook: a change of file type changes the name's extension at once, and OK
// on a name without '.' adds the extension of the chosen type.
UINT_PTR SaveDialogHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Appends "." and the extension of the group of the dialogs' table (nothing without one).
void AppendExtensionOfGroup(int32_t group, wchar_t* text, size_t textChars);
const CFileTypeTable* SetDialogFileTypes(const CFileTypeTable* table);
// The position of the first entry of the null-terminated list equal to the text; -1.
int IndexOfText(const wchar_t* text, const wchar_t* const* list);
// Copies the file, replacing newName only once the copy is complete; 1 when done.
int CopyFileOver(const wchar_t* existing, const wchar_t* newName);
// Before an existing file is overwritten, while makeBackup is on and no GCREATE save runs: a
// copy of the file beside it, with the record's backup extension in place of its own (a
// link's target is what is copied), made only when no backup of that name exists: the first
// backup, the file as it was before the plug-in first wrote over it, is never replaced.  It
// has the file's mode and group.  1 when the file may be overwritten; 0 when the copy failed,
// which is reported, so the original is not lost.
int BackupBeforeOverwrite(const wchar_t* path, int makeBackup);
// The end of a write that BackupBeforeOverwrite prepared: when nothing was written, a backup
// made for it is removed again.
void SettleBackup(const wchar_t* path, int written);

#endif
