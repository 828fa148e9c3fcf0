/*
 * rasterdialogs.cpp - the raster file questions and the backup copy of a replaced file.
 *
 *   GetRasterFileToOpen, GetRasterFileToSave, RunImageOpenDialog, RunBitonalOpenDialog,
 *   RunRasterSaveDialog, RunBitonalImageSaveDialog, RunColorImageSaveDialog, SaveDialogHook,
 *   AppendExtensionOfGroup, SetDialogFileTypes, IndexOfText, CopyFileOver,
 *   BackupBeforeOverwrite
 *
 * The five routines share one pattern (rasterAsk): a description of the routine (its filter,
 * its table, whether it saves) drives either the common file dialog or the command line.
 * Both branches give the four parts of the chosen file back and remember its folder.  The
 * save routines ask once before an existing file is overwritten; nothing asks again after
 * them.  A typed name may hold blanks and be quoted; one that names no usable file ends the
 * command with a message instead of asking again.  Typed names keep their case (file names
 * here are case-sensitive); extensions are compared without regard to it.
 */
#include "rasterdialogs.h"
#include "ismstate.h"

#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "frame/config.h"
#include "frame/filetypes.h"
#include "frame/keywords.h"
#include "frame/imagerecord.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "interact/input.h"
#include "interact/promptids.h"
#include "rio.h"
#include "zced.h"
#include "zwsys.h"
#include "files/replace.h"
#include "frame/framestate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Everything kept here outlives a single question: the last folder, the type table the save hook
// reads, the colour filter text and the backups still waiting for SettleBackup.
RasterDialogState& dialogState() {
    return session().rasterDialogs;
}

// The filters of the common dialog, '|' between the fields (strings the dialog shows).
const wchar_t kFilterImageOpen[] =
    L"Tagged Image File Format (*.TIF; *.TIFF)|*.TIF;*.TIFF|Windows Bitmap (*.BMP; *.DIB; "
    L"*.RLE)|*.BMP;*.DIB;*.RLE|All types(*.*)|*.*||";
// The order of the entries matters: the dialog reports the chosen one as a position counted from
// 1, and setCodeOfPosition passes that number to the type table as a group number.
const wchar_t kFilterBitonal[] =
    L"Tagged Image File Format (TIF)(*.TIF; *.TIFF)|*.TIF;*.TIFF|Uncompressed tiff "
    L"(TIF)(*.TIF; *.TIFF)|*.TIF;*.TIFF|G3 tiff (*.TIF; *.TIFF)|*.TIF;*.TIFF|CALS Type "
    L"I(*.CG4)|*.CG4;||";
const wchar_t kFilterImageSave[] =
    L"Tagged Image File Format - Uncompressed (*.TIF; *.TIFF)|*.TIF;*.TIFF|Windows Bitmap "
    L"(*.BMP; *.DIB; *.RLE)|*.BMP;*.DIB;*.RLE||";
const wchar_t kFilterColorSave[] = L"TIFF Uncomp.(*.TIF)|*.TIF|Bitmap Uncompressed(*.BMP)|*.BMP||";
// Serves pictures of more than one byte a pixel. Its entries must stay in the order of
// kColorExtensionsJpeg, since filterPosition turns an index there into a position here: .png has
// index 2 and so selects position 3.
const wchar_t kFilterColorSaveJpeg[] =
    L"TIFF Uncomp.(*.TIF)|*.TIF|Bitmap Uncompressed(*.BMP)|*.BMP|Portable Network "
    L"Graphics(*.PNG)|*.PNG|JFIF JPEG(*.JPG)|*.JPG||";
// The colour dialog finds the proposed extension among these (exact comparison).
const wchar_t* const kColorExtensions[] = {L".tif", L".bmp", nullptr};
const wchar_t* const kColorExtensionsJpeg[] = {L".tif", L".bmp", L".png", L".jpg", nullptr};
// CALS names that a dialog may have doubled with ".cg4".
const wchar_t* const kCalsExtensions[] = {L".cg4", L".gp4", L".cal", L".mil", L".nkk"};

enum class Routine { kImageOpen, kBitonalOpen, kRasterSave, kBitonalImageSave, kColorSave };

// Pointers to the caller's own buffers, which carry the proposal in and the answer out. The code
// here writes up to kRasterExtChars characters to drive and extension and up to kRasterPathChars
// to folder and name, so the buffers must be at least that large.
struct Parts {
    wchar_t* drive;
    wchar_t* folder;
    wchar_t* name;
    wchar_t* extension;
};

// The filter, the type table and, for colour saves, the extension list describe the same choices
// in the same order, so a change to one needs the matching change in the others.
struct RoutineSpec {
    Routine routine;
    const wchar_t* filter;
    const CFileTypeTable* types;
    const wchar_t* const* ownExtensions; // the colour dialog's filter positions
    bool save;
};

// Text that is too long is cut and the result is still terminated; null text gives an empty
// string. The size must be at least 1.
void copyText(wchar_t* out, const wchar_t* text, size_t chars) {
    wcsncpy(out, text ? text : L"", chars - 1);
    out[chars - 1] = 0;
}

// The size is that of the whole buffer, not of the room left. With 10 characters of capacity and 7
// in use, copyText gets 3, which holds two more characters and the terminator.
void appendText(wchar_t* out, const wchar_t* text, size_t chars) {
    size_t n = wcslen(out);
    if (n + 1 < chars) copyText(out + n, text, chars - n);
}

// Both separators count and the later one wins, so a path that mixes them is still cut at its last
// folder.
const wchar_t* nameStart(const wchar_t* path) {
    const wchar_t* slash = wcsrchr(path, L'/');
    const wchar_t* back = wcsrchr(path, L'\\');
    const wchar_t* cut = slash > back ? slash : back;
    return cut ? cut + 1 : path;
}

// The extension as the dialogs propose it (Algorithms: proposed extension).
void proposedExtension(const RoutineSpec& spec, const wchar_t* given, wchar_t* out) {
    // With no extension given, the image's save extension is proposed. When opening, a .dwg
    // extension belongs to the drawing and not to a raster file, so the image's default extension
    // takes its place.
    const ImageRecord& image = *frame().curImage;
    if (!given || !given[0])
        copyText(out, image.saveExtension, kRasterExtChars);
    else if (!spec.save && wcscasecmp(given, L".dwg") == 0)
        copyText(out, image.defaultExtension, kRasterExtChars);
    else
        copyText(out, given, kRasterExtChars);
}

// A variable that cannot be read counts as off, which leads to the command line.
bool fileDialogWanted() {
    int on = 0;
    return GetShortVariable(GetDlgPrompt(kDlgPromptFileDialogVar), &on) && on != 0;
}

int filterPosition(const RoutineSpec& spec, const wchar_t* extension) {
    if (spec.ownExtensions) {
        int index = IndexOfText(extension, spec.ownExtensions);
        return index < 0 ? 1 : index + 1;
    }
    const wchar_t* bare = extension[0] == L'.' ? extension + 1 : extension;
    int group = spec.types->GroupOfExtension(bare);
    if (group < 0) group = 1;
    if (spec.routine == Routine::kBitonalImageSave &&
        group == spec.types->GroupOfExtension(L"tif")) {
        // The extension alone cannot tell one kind of TIFF from another, so the image's
        // compression picks the group. If the table has no positive group for that code, the group
        // found by extension stays.
        int tiffGroup = spec.types->GroupOfCode(TiffWriterCode(frame().curImage->tiffCompression));
        if (tiffGroup > 0) group = tiffGroup;
    }
    return group;
}

// A name that a dialog made "x.cal.cg4" is "x.cal" again.
void undoCalsDoubling(wchar_t* path) {
    size_t n = wcslen(path);
    // Both endings have four characters, hence the minimum of 8. In "x.cal.cg4" (9 characters) the
    // last four are compared with .cg4 and the four before them with the list; ending the text at
    // index 5 leaves "x.cal".
    if (n < 8 || wcscasecmp(path + n - 4, L".cg4") != 0) return;
    for (const wchar_t* ext : kCalsExtensions)
        if (wcsncasecmp(path + n - 8, ext, 4) == 0) {
            path[n - 4] = 0;
            return;
        }
}

void splitInto(const wchar_t* path, const Parts& parts) {
    SplitPath(path, parts.drive, parts.folder, parts.name, parts.extension);
}

// A prompt used as a format with one text.
std::wstring formatted(int prompt, const wchar_t* argument) {
    wchar_t text[2 * kRasterPathChars];
    zwSnwprintf(text, std::size(text), GetPrompt(prompt), argument);
    return text;
}

// The save routines' question before an existing file is replaced; true to go on.  The
// bitonal image dialog first refuses a file it may not write.
bool confirmOverwriteBox(const RoutineSpec& spec, const wchar_t* path) {
    if (!FileExists(path)) return true;
    if (spec.routine == Routine::kBitonalImageSave && !IsFileReadWrite(path)) {
        ShowMessageBox(formatted(kPromptFileNotWritable, path).c_str(), MB_OK | MB_ICONWARNING);
        return false;
    }
    // Starts as a refusal, so a box that delivers no answer does not lead to an overwrite.
    int32_t answer = 0;
    AskOkCancel(formatted(kPromptOverwriteFile, path).c_str(), &answer);
    return answer == 1;
}

bool confirmOverwriteLine(const wchar_t* path) {
    if (!FileExists(path)) return true;
    std::wstring question = formatted(kPromptOverwriteFile, path) + GetPrompt(kPromptOverwriteTail);
    // Unlike the box, the command line takes a bare Enter as consent; a No, a cancel or any other
    // failed input keeps the existing file.
    int32_t value = -1;
    if (GetKeywordChoice(frame().keywords.yesNo, GetPrompt(kPromptYesNoKeywords), question.c_str(),
                         &value))
        return value == 1;
    return GetLastInputStatus() == kInputEnter;
}

// The code a save routine gives for the chosen filter position.
void setCodeOfPosition(const RoutineSpec& spec, int position, int32_t* code) {
    // Opening routines pass no code pointer and stop here.
    if (!spec.save || !code) return;
    int32_t typeCode = spec.types->CodeOfGroup(position);
    if (spec.routine == Routine::kRasterSave) {
        // This routine has a second result: the chosen format is stored in the image record, where
        // GetRasterFileToSave compares it with the typed extension afterwards. The caller's code
        // is the host's writer for the same format.
        frame().curImage->saveFormat = typeCode;
        *code = HostWriterCodeOfFormat(typeCode);
    } else {
        *code = typeCode;
    }
}

// A file answer that names no usable file ends the question and the command, so that the
// lines after it in a script are read as the commands they are, not as further file names.
int refuseFileAnswer(const wchar_t* why) {
    ShowPromptOrMessage(why);
    zcutPrintf(L"\n%s\n", GetPrompt(kPromptFileCommandCancelled));
    return 0;
}

// Answers 1 with the parts and the code filled in, or 0 when the dialog is cancelled. A refused
// overwrite shows the dialog again instead of ending the question.
int askWithDialog(const RoutineSpec& spec, const wchar_t* prompt, const Parts& parts,
                  const wchar_t* extension, int32_t* code) {
    (void)prompt;
    RasterDialogState& state = dialogState();
    // A save starts in the folder the caller proposes, which replaces the remembered one; an open
    // starts where the last question ended.
    if (spec.save) copyText(state.lastRasterFolder, parts.folder, kRasterPathChars);
    wchar_t filter[512];
    copyText(filter, spec.filter, std::size(filter));
    // The dialog expects fields separated by null characters and a list ended by two of them. The
    // closing "||" of each filter becomes that double null.
    for (wchar_t* c = filter; *c; ++c)
        if (*c == L'|') *c = 0;
    wchar_t startFolder[kRasterPathChars];
    copyText(startFolder, state.lastRasterFolder, kRasterPathChars);
    SlashesToBackslashes(startFolder);
    wchar_t defaultExtension[kRasterExtChars];
    // The dialog puts the dot in itself, so lpstrDefExt must be given without one.
    copyText(defaultExtension, extension[0] == L'.' ? extension + 1 : extension, kRasterExtChars);
    // Set outside the loop so that the type the user picked survives a refused overwrite.
    DWORD position = (DWORD)filterPosition(spec, extension);
    for (;;) {
        wchar_t file[kRasterPathChars] = {};
        if (spec.save) {
            copyText(file, parts.name, kRasterPathChars);
            appendText(file, extension, kRasterPathChars);
        }
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = filter;
        ofn.nFilterIndex = position;
        ofn.lpstrFile = file;
        ofn.nMaxFile = kRasterPathChars;
        ofn.lpstrInitialDir = startFolder[0] ? startFolder : nullptr;
        ofn.lpstrTitle = GetDlgPrompt(spec.save ? kDlgPromptSaveTitle : kDlgPromptOpenTitle);
        ofn.lpstrDefExt = defaultExtension;
        // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory. The dialog's
        // own overwrite prompt is not requested, because confirmOverwriteBox asks that question
        // and a second one would follow it.
        ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                    OFN_NOCHANGEDIR;
        if (spec.save) {
            // Must come before the dialog opens: SaveDialogHook receives no table and finds it
            // through the session state.
            SetDialogFileTypes(spec.types);
            ofn.Flags |= OFN_ENABLEHOOK;
            ofn.lpfnHook = SaveDialogHook;
        } else {
            ofn.Flags |= OFN_FILEMUSTEXIST;
        }
        BOOL chosen = spec.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        if (!chosen) return 0;
        // Done before the split and the overwrite test, so that both work on the name that will
        // really be written.
        if (spec.routine == Routine::kRasterSave || spec.routine == Routine::kBitonalImageSave)
            undoCalsDoubling(file);
        // The split overwrites the caller's parts even if the overwrite is then refused, so the
        // next round proposes the name just chosen, with the extension first proposed.
        splitInto(file, parts);
        copyText(state.lastRasterFolder, parts.folder, kRasterPathChars);
        if (spec.save && !confirmOverwriteBox(spec, file)) {
            position = ofn.nFilterIndex;
            continue;
        }
        setCodeOfPosition(spec, (int)ofn.nFilterIndex, code);
        return 1;
    }
}

// Loops just for a declined overwrite. An unusable name goes through refuseFileAnswer and ends the
// question, and a cancelled input answers 0.
int askOnCommandLine(const RoutineSpec& spec, const wchar_t* prompt, const Parts& parts,
                     const wchar_t* extension, int32_t* code) {
    RasterDialogState& state = dialogState();
    for (;;) {
        wchar_t question[2 * kRasterPathChars];
        // The prompt is a format with one text, the proposed name; without a prompt the name
        // stands alone.
        zwSnwprintf(question, std::size(question), prompt ? prompt : L"%s", parts.name);
        wchar_t answer[kRasterPathChars] = {};
        if (!GetFileName(question, answer, kRasterPathChars)) return 0;
        if (state.lastRasterFolder[0])
            copyText(parts.folder, state.lastRasterFolder, kRasterPathChars);
        wchar_t typed[kRasterPathChars];
        // An empty answer accepts the proposal: folder "/r/", name "plan" and extension ".tif"
        // give "/r/plan.tif".
        if (!answer[0]) {
            copyText(typed, parts.folder, kRasterPathChars);
            appendText(typed, parts.name, kRasterPathChars);
            appendText(typed, extension, kRasterPathChars);
        } else {
            copyText(typed, answer, kRasterPathChars);
            // Only the name part is searched for a dot, so "/a.b/plan" still gets the proposed
            // extension although its folder has a dot.
            if (!wcschr(nameStart(typed), L'.')) appendText(typed, extension, kRasterPathChars);
        }
        // The answer is split into local buffers and reaches the caller's parts once the folder,
        // the name and the overwrite question have been settled.
        wchar_t folder[kRasterPathChars], name[kRasterPathChars], ext[kRasterExtChars];
        wchar_t drive[kRasterExtChars];
        SplitPath(typed, drive, folder, name, ext);
        // A name typed without a folder belongs to the remembered folder, not to the process's
        // current directory.
        if (!folder[0]) copyText(folder, state.lastRasterFolder, kRasterPathChars);
        // Only a folder that exists is remembered, so a mistyped one is not proposed again.
        if (!FolderExists(drive, folder))
            return refuseFileAnswer(formatted(kPromptFolderMissing, typed).c_str());
        copyText(state.lastRasterFolder, folder, kRasterPathChars);
        // Reached when the answer is a folder alone, such as "/r/".
        if (!name[0]) return refuseFileAnswer(GetPrompt(kPromptEmptyFileName));
        std::wstring path = std::wstring(drive) + folder + name + ext;
        if (spec.save && !confirmOverwriteLine(path.c_str())) continue;
        copyText(parts.drive, drive, kRasterExtChars);
        copyText(parts.folder, folder, kRasterPathChars);
        copyText(parts.name, name, kRasterPathChars);
        copyText(parts.extension, ext, kRasterExtChars);
        if (spec.routine == Routine::kBitonalImageSave && code) {
            // A TIFF name takes the code of the image's compression, whatever code came in. For
            // other names a nonzero incoming code stands, and 0 is replaced by the table's code
            // for the typed extension.
            if (wcscasecmp(ext, L".tif") == 0 || wcscasecmp(ext, L".tiff") == 0)
                *code = TiffWriterCode(frame().curImage->tiffCompression);
            if (*code == 0) *code = spec.types->CodeOfExtension(ext[0] ? ext + 1 : ext);
        } else if (spec.routine == Routine::kColorSave && code && *code == 0) {
            // A colour image named .png or .bmp is written so, not in the format it came in.
            *code = spec.types->CodeOfExtension(ext[0] ? ext + 1 : ext);
        }
        return 1;
    }
}

int runRoutine(const RoutineSpec& spec, const wchar_t* prompt, int confirmOverwrite,
               const Parts& parts, int32_t* code) {
    // An overwrite question makes no sense for a file that is to be read, so that combination is
    // refused before anything is asked. For the save routines the argument changes nothing: they
    // ask in either case.
    if (!spec.save && confirmOverwrite == 1) return 0;
    wchar_t extension[kRasterExtChars];
    // Worked out before either branch runs, since both of them write to parts.extension.
    proposedExtension(spec, parts.extension, extension);
    if (fileDialogWanted()) return askWithDialog(spec, prompt, parts, extension, code);
    return askOnCommandLine(spec, prompt, parts, extension, code);
}

} // namespace

// The list ends with a null pointer. The comparison is exact, so ".TIF" is not found where the
// list has ".tif"; a missing text or list gives -1, the same as no match.
int IndexOfText(const wchar_t* text, const wchar_t* const* list) {
    if (!text || !list) return -1;
    for (int i = 0; list[i]; i++)
        if (wcscmp(list[i], text) == 0) return i;
    return -1;
}

// Keeps the pointer, not a copy, so the table must live as long as a dialog may use it. The answer
// is the table just set, not the one before it.
const CFileTypeTable* SetDialogFileTypes(const CFileTypeTable* table) {
    dialogState().dialogFileTypes = table;
    return table;
}

// Without a table, or for a group that has no extension, the text stays as it is, without even a
// trailing dot.
void AppendExtensionOfGroup(int32_t group, wchar_t* text, size_t textChars) {
    const CFileTypeTable* table = dialogState().dialogFileTypes;
    const wchar_t* extension = table ? table->ExtensionOfGroup(group) : nullptr;
    if (!extension) return;
    appendText(text, L".", textChars);
    appendText(text, extension, textChars);
}

// Keeps the name field in step with the chosen type. On a type change the old extension is
// replaced, so "plan.tif" becomes "plan.bmp" when the new group's extension is bmp; on OK an
// extension is added just when the name has none.
UINT_PTR SaveDialogHook(HWND window, UINT message, WPARAM, LPARAM lparam) {
    if (message != WM_NOTIFY) return message == WM_INITDIALOG ? 1 : 0;
    const OFNOTIFYW* notice = reinterpret_cast<const OFNOTIFYW*>(lparam);
    if (!notice || !notice->lpOFN || !notice->lpOFN->lpstrFile) return 1;
    const wchar_t* file = notice->lpOFN->lpstrFile;
    if (!file[0]) return 1;
    wchar_t text[256];
    copyText(text, file, std::size(text));
    // The search starts at the name, so a dot in a folder is not taken for an extension and cut
    // off.
    wchar_t* dot = wcsrchr(const_cast<wchar_t*>(nameStart(text)), L'.');
    if (notice->hdr.code == CDN_TYPECHANGE) {
        if (dot) *dot = 0;
    } else if (notice->hdr.code != CDN_FILEOK || dot) {
        return 1;
    }
    AppendExtensionOfGroup((int32_t)notice->lpOFN->nFilterIndex, text, std::size(text));
    // For an Explorer-style dialog the hook receives a child window; the name field edt1 belongs
    // to its parent.
    SetDlgItemTextW(GetParent(window), edt1, text);
    return 1;
}

// The bytes go to the temporary file that zelReplaceFile names, and the callback's answer tells it
// whether the copy is complete. Answers 1 on success and 0 on failure or a null name.
int CopyFileOver(const wchar_t* existing, const wchar_t* newName) {
    if (!existing || !newName) return 0;
    std::string from = zwHostBytes(existing);
    ReplaceOutcome o = zelReplaceFile(zwHostBytes(newName), [&](const char* temporary) {
        int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        // Opened without O_CREAT, so the temporary file must already exist when the callback runs.
        int out = ::open(temporary, O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = in >= 0 && out >= 0;
        char buffer[1 << 16];
        while (ok) {
            ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n == 0) break;
            // A read interrupted by a signal is repeated rather than taken as a failure; the write
            // below follows the same rule.
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            // A write may take fewer bytes than offered: if 40000 of 65536 are accepted, the next
            // pass offers the remaining 25536 from where it stopped.
            for (ssize_t done = 0; ok && done < n;) {
                ssize_t w = ::write(out, buffer + done, (size_t)(n - done));
                if (w < 0 && errno == EINTR) continue;
                ok = w > 0;
                done += w;
            }
        }
        if (in >= 0) ::close(in);
        // Some file systems report a failed write only at close, so an error here makes the whole
        // copy fail.
        if (out >= 0 && ::close(out) != 0) ok = false;
        return ok;
    });
    return o.ok() ? 1 : 0;
}

namespace {

// Gives the key of freshBackups, so that different spellings of a path, or a link to the file,
// lead to the same entry. A path that cannot be resolved is used as given.
std::string realPathOf(const wchar_t* path) {
    std::string real = zwHostBytes(path);
    if (char* resolved = ::realpath(real.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    }
    return real;
}

} // namespace

// Answers 0 only when a backup was attempted and failed. No path, no backup wanted, backups
// suppressed or no file to lose all count as success.
int BackupBeforeOverwrite(const wchar_t* path, int makeBackup) {
    if (!path || !makeBackup || session().rasterDialogs.suppressBackup || !FileExists(path))
        return 1;
    wchar_t drive[kRasterPathChars], folder[kRasterPathChars], name[kRasterPathChars],
        extension[kRasterExtChars];
    SplitPath(path, drive, folder, name, extension);
    // The backup extension replaces the file's own: with ".bak", "plan.tif" is backed up as
    // "plan.bak". Should both names be equal, the backup would be the very file about to be
    // overwritten, so none is made.
    std::wstring backup = std::wstring(drive) + folder + name + frame().curImage->backupExtension;
    if (backup == path) return 1;
    BackupResult made = zelMakeBackup(zwHostBytes(path), zwHostBytes(backup.c_str()));
    if (made == BackupResult::kFailed) {
        zcutPrintf(L"File error! Backup file not created\n");
        return 0;
    }
    // Only a backup made by this call is noted. With any other result SettleBackup finds no entry
    // and leaves the file at the backup name alone.
    if (made == BackupResult::kMade) dialogState().freshBackups[realPathOf(path)] = backup;
    return 1;
}

// Called with the outcome of the save that followed BackupBeforeOverwrite: after a failed save the
// fresh backup is deleted, after a successful one it stays. The entry goes either way, so a second
// call for the same path does nothing.
void SettleBackup(const wchar_t* path, int written) {
    if (!path) return;
    auto& fresh = dialogState().freshBackups;
    auto it = fresh.find(realPathOf(path));
    if (it == fresh.end()) return;
    if (!written) ::unlink(zwHostBytes(it->second.c_str()).c_str());
    fresh.erase(it);
}

int RunImageOpenDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive, wchar_t* folder,
                       wchar_t* name, wchar_t* extension) {
    const RoutineSpec spec = {Routine::kImageOpen, kFilterImageOpen, GetImageOpenFileTypes(),
                              nullptr, false};
    // No code is wanted when opening; setCodeOfPosition and the command line branch both leave a
    // null pointer alone.
    return runRoutine(spec, prompt, confirmOverwrite, {drive, folder, name, extension}, nullptr);
}

int RunBitonalOpenDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                         wchar_t* folder, wchar_t* name, wchar_t* extension) {
    const RoutineSpec spec = {Routine::kBitonalOpen, kFilterBitonal, GetBitonalFileTypes(), nullptr,
                              false};
    return runRoutine(spec, prompt, confirmOverwrite, {drive, folder, name, extension}, nullptr);
}

int RunRasterSaveDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                        wchar_t* folder, wchar_t* name, wchar_t* extension, int32_t* code) {
    const RoutineSpec spec = {Routine::kRasterSave, kFilterBitonal, GetBitonalFileTypes(), nullptr,
                              true};
    return runRoutine(spec, prompt, confirmOverwrite, {drive, folder, name, extension}, code);
}

int RunBitonalImageSaveDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                              wchar_t* folder, wchar_t* name, wchar_t* extension, int32_t* code) {
    const RoutineSpec spec = {Routine::kBitonalImageSave, kFilterImageSave, GetImageSaveFileTypes(),
                              nullptr, true};
    return runRoutine(spec, prompt, confirmOverwrite, {drive, folder, name, extension}, code);
}

int RunColorImageSaveDialog(const wchar_t* prompt, int confirmOverwrite, wchar_t* drive,
                            wchar_t* folder, wchar_t* name, wchar_t* extension, int oneBytePerPixel,
                            int32_t* code) {
    // The filter, the table and the extension list all follow oneBytePerPixel; if they differed, a
    // filter position would stand for another format. Pictures of one byte a pixel are not offered
    // PNG or JPEG.
    RasterDialogState& state = dialogState();
    copyText(state.colorSaveFilter, oneBytePerPixel ? kFilterColorSave : kFilterColorSaveJpeg,
             std::size(state.colorSaveFilter));
    const RoutineSpec spec = {Routine::kColorSave, state.colorSaveFilter,
                              oneBytePerPixel ? GetColorSaveFileTypes()
                                              : GetColorSaveFileTypesJpeg(),
                              oneBytePerPixel ? kColorExtensions : kColorExtensionsJpeg, true};
    return runRoutine(spec, prompt, confirmOverwrite, {drive, folder, name, extension}, code);
}

// The path brings the proposal in and takes the found file out, on success alone. The keyword
// table is not used.
int GetRasterFileToOpen(const KeywordEntry*, const wchar_t* prompt, wchar_t* path,
                        wchar_t* defaultExtension, wchar_t* const* extensions, wchar_t* extension,
                        int bitonal) {
    if (!path) return 0;
    wchar_t drive[kRasterExtChars], folder[kRasterPathChars], name[kRasterPathChars];
    wchar_t ext[kRasterExtChars];
    SplitPath(path, drive, folder, name, ext);
    int chosen = bitonal ? RunBitonalOpenDialog(prompt, 0, drive, folder, name, ext)
                         : RunImageOpenDialog(prompt, 0, drive, folder, name, ext);
    if (!chosen) return 0;
    std::wstring base = std::wstring(drive) + folder + name + ext;
    wchar_t found[kRasterPathChars] = {};
    bool ok = false;
    // Without an extension the default is tried first and then the list in order, through the
    // host's file search; the first hit ends it. A name with an extension is tested just as it
    // stands.
    if (!ext[0]) {
        auto tryExtension = [&](const wchar_t* candidate) {
            std::wstring file = std::wstring(drive) + folder + name + candidate;
            return zcedFindFile(file.c_str(), found, kRasterPathChars) == RTNORM;
        };
        ok = tryExtension(defaultExtension ? defaultExtension : L"");
        for (int i = 0; !ok && extensions && extensions[i]; i++)
            ok = tryExtension(extensions[i]);
    } else if (FileExists(base.c_str())) {
        copyText(found, base.c_str(), kRasterPathChars);
        ok = true;
    }
    // A name that finds no file changes nothing the next question starts from.
    if (!ok) return refuseFileAnswer(formatted(kPromptFileNotFound, base.c_str()).c_str());
    copyText(path, found, kRasterPathChars);
    // Taken from the file found, since the search may have supplied an extension the user did not
    // type.
    const wchar_t* dot = wcsrchr(nameStart(found), L'.');
    if (extension) copyText(extension, dot ? dot : L"", kRasterExtChars);
    // A typed extension becomes the default for the next question; one supplied by the search does
    // not.
    if (ext[0] && defaultExtension) copyText(defaultExtension, ext, kRasterExtChars);
    return 1;
}

// Settles three things in order: the file, through one of the save routines; the format, from the
// extension when it names one; and the backup. The extension and writer code go back to the caller
// at the end, so a refusal leaves both unchanged.
int GetRasterFileToSave(const KeywordEntry*, const wchar_t* prompt, wchar_t* path,
                        const wchar_t* defaultFolder, const wchar_t* defaultExtension,
                        int makeBackup, wchar_t* extension, int dialogKind, int32_t* writerCode) {
    if (!path) return 0;
    wchar_t drive[kRasterExtChars], folder[kRasterPathChars], name[kRasterPathChars];
    wchar_t ext[kRasterExtChars];
    SplitPath(path, drive, folder, name, ext);
    if (!folder[0]) copyText(folder, frame().curImage->rasterFolder, kRasterPathChars);
    // 0 means that no writer has been chosen yet; a nonzero code from the caller or the dialog is
    // not replaced by the extension's further down.
    int32_t code = writerCode ? *writerCode : 0;
    int chosen = 0, bitonal = 0;
    if (dialogKind == 1) {
        chosen = RunRasterSaveDialog(prompt, 1, drive, folder, name, ext, &code);
    } else {
        int oneBytePerPixel = 0;
        // The organization of the picture to be saved decides between the bitonal and the colour
        // dialog; if it cannot be read, nothing is asked.
        if (!IsmGetSaveDefOrganization(&bitonal, &oneBytePerPixel)) return 0;
        chosen = bitonal ? RunBitonalImageSaveDialog(prompt, 1, drive, folder, name, ext, &code)
                         : RunColorImageSaveDialog(prompt, 1, drive, folder, name, ext,
                                                   oneBytePerPixel, &code);
    }
    if (!chosen) return 0;
    if (!ext[0]) copyText(ext, defaultExtension, kRasterExtChars);
    // The default folder steps in when the answer has neither drive nor folder; with a drive
    // alone, the path is left relative to that drive.
    if (!drive[0] && !folder[0]) copyText(folder, defaultFolder, kRasterPathChars);
    MakePath(path, drive, folder, name, ext);
    // A name whose extension names a save format is written in that format (a file named
    // .pcx or .cal holding a TIFF is no PCX or CALS file); another name keeps the image's.
    int32_t named = FindKeywordUpper(g_kwReadFormats, ext[0] == L'.' ? ext + 1 : ext);
    auto isTiff = [](int32_t f) {
        return f == RIO_FMT_TIFF || f == RIO_FMT_TIFF_STRIPS || f == RIO_FMT_TIFF_RAW ||
               f == RIO_FMT_TIFF_G3 || f == RIO_FMT_TIFF_TILED || f == RIO_FMT_AIMS;
    };
    ImageRecord& record = *frame().curImage;
    if (named > 0 && dialogKind == 1) {
        // A TIFF name keeps the TIFF kind the dialog or the configuration chose.
        if (!(isTiff(named) && isTiff(record.saveFormat))) record.saveFormat = named;
    } else if (named > 0 && code == 0) {
        // A colour picture has no CCITT TIFF: its TIFF names take the uncompressed kind.
        code = !bitonal && isTiff(named)
                   ? HostWriterCodeOfSaveFormat(RIO_FMT_TIFF_RAW, record.tiffCompression)
                   : HostWriterCodeOfSaveFormat(named, record.tiffCompression);
        // The system's own formats: the engine writes the active image's picture, which it
        // holds; another image it does not hold is refused.
        CIsmState* ism = GetIsmState();
        if (code == 0 && bitonal && !ism->GetImageEntity().isNull() &&
            !ism->GetSaveDef().isNull() && ism->GetSaveDef() == ism->GetImageDef())
            code = kEngineFormatWriter + named;
        // Still 0 means that no writer, of the host or the engine, takes this format, so the
        // command ends before a backup is made.
        if (code == 0) return refuseFileAnswer(formatted(kPromptFormatNotWritten, ext).c_str());
    }
    if (makeBackup) (void)BackupBeforeOverwrite(path, 1); // a failure is reported; the save refuses
    if (extension) copyText(extension, ext, kRasterExtChars);
    if (writerCode) *writerCode = code;
    return 1;
}
