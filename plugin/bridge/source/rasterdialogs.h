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

#include "bridge/bridge.h"
#include "frame/filetypes.h"
#include "frame/keywords.h"
#include "zwcommdlg.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

// Writer codes from this one up name a format of the raster engine (the code less this one):
// the system's own formats, which the host's imaging library does not write.  Only the active
// image's picture, which the engine holds, is written so (SaveActivePictureAs).
constexpr int32_t kEngineFormatWriter = 1000;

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

#endif
