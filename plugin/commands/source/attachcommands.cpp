/*
 * attachcommands.cpp - the bodies that attach, activate, report, detach, import and export
 * images.
 *
 *   Cmd_GACTIVE, RasterizeEntitiesOption, Cmd_GDETACH, Cmd_GHELP, Cmd_GATTACH, Cmd_GINFO,
 * Cmd_GREFERENCE, Cmd_GIMPORT, Cmd_GEXPORT, Cmd_GPDFATTACH
 *
 * Each is a short script over the image session below: the drawing first, then the user's
 * choice, then the session's attach, activation, conversion or save.
 */
#include "commands/attachcommands.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "commands/colorcommands.h"
#include "commands/cutpaste.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "rasterize/burncommands.h"
#include "redit.h"
#include "reditclient.h"
#include "zcdb.h"
#include "zced.h"
#include "zwafx.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cwchar>
#include <iterator>
#include <string>

namespace {

// Runs the image commands as a user sees them: check for a drawing, ask for a file or an image,
// then hand the work to the image session and turn its answer into 1 (carried through) or 0
// (refused, cancelled or failed). The shared state is the session's active image. GACTIVE,
// GREFERENCE and GIMPORT let go of it before they work, GDETACH only when the image being removed
// is the active one, and GEXPORT needs one and obtains it through GACTIVE. Settings such as layer,
// colour and folders come in with the command context.
constexpr wchar_t kBuildText[] = L"2021 (24.8) - Build 8, 64-bit, Dec 28 2020";

// Dialog filters in the '|' form.  The export list's "All types" entry stands behind the end
// mark, so it is never offered.
constexpr const wchar_t* kExportFilter =
    L"CALS G4 - (MIL-STD-28002A) Type I (*.CG4)|*.cg4|"
    L"Tagged Image File Format - Uncompressed (*.TIF; *.TIFF)|*.tif|"
    L"TIFF Version 6 Tiled (*.TIF; *.TIFF)\t\t|*.tif|"
    L"TIFF CCITT-G4-TIFF   (*.TIF; *.TIFF)\t\t|*.tif|"
    L"TIFF Stripped\t\t (*.TIF; *.TIFF)\t\t|*.tif|"
    L"FileNET G4 Tiled (*.IMG)\t\t\t\t|*.img|"
    L"Fuji/Xerox       (*.MMR)\t\t\t\t|*.mmr|"
    L"Image Systems Runlength (*.RLC)\t\t\t\t|*.rlc|"
    L"Navy EDMICS tiled g4 (*.C4)\t\t\t\t\t|*.c4|"
    L"PC Paint format  (*.PCX)\t\t\t\t|*.pcx||"
    L"All types           (*.*)|*.*||";
// Label and pattern alternate, and the double bar ends the list. The order is free here because
// GIMPORT never reads back which filter was chosen. In the export list the position selects the
// file format, so entries there must stay in step with GetExportFileTypes.
constexpr const wchar_t* kImportFilter =
    L"CALS G4 file(*.CG4;*.GP4;*.CAL;*.MIL;*.NKK)|*.CG4;*.GP4;*.CAL;*.MIL;*.NKK|"
    L"Jedmics Tiled G4(*.C4)|*.C4|"
    L"CCITT G4-ZEL(*.G4)|*.G4|"
    L"CCITT G3-ZEL(*.G3)|*.G3|"
    L"ZEL runlgth file(*.RNL)|*.RNL|"
    L"Image Sys runlgth(*.RLC)|*.RLC|"
    L"Filenet IMG(*.IMG)|*.IMG|"
    L"TIFF Formats(*.TIF)|*.TIF|"
    L"Optigraphics(*.OPT)|*.OPT|"
    L"Boeing Edmics(*.B4)|*.B4|"
    L"Fuji/Xerox MMR(*.MMR)|*.MMR|"
    L"All types(*.*)|*.*||";
// A host message in dialog mode goes to a warning box, else to the command line.
void tell(int dialogMode, const wchar_t* text) {
    if (dialogMode)
        ShowWarningBox(text);
    else
        PromptText(text);
}

// The message that there is no drawing to work in; 0, the refused command's result.
int sayNoDrawing(int dialogMode) {
    // The fixed result lets a caller refuse in a single return statement.
    tell(dialogMode, GetPrompt(kPromptNoDrawing));
    return 0;
}

// Asks only whether the host has a working database. GREFERENCE, GIMPORT and GEXPORT use it, while
// the commands that pick or attach an image ask the session through IsmHaveDrawing.
bool haveDrawing() {
    return zcdbHostApplicationServices()->workingDatabase() != nullptr;
}

// The attached image made the active one; prompt 916 when it cannot be (a colour image is
// not converted here).
int activateAttached(int dialogMode, ZcDbObjectId entity) {
    if (IsmActivateChosenImage(dialogMode, entity)) return 1;
    PromptText(GetPrompt(kPromptNothingActivated));
    return 0;
}

} // namespace

// Deactivation comes first, before even the drawing check, so a refused or cancelled choice leaves
// no image active.
int Cmd_GACTIVE(int32_t) {
    int dialogMode = IsDialogMode();
    IsmDeactivate();
    if (!IsmHaveDrawing()) {
        sayNoDrawing(dialogMode);
        return 0;
    }
    int total = 0;
    // Creation is offered only when the count succeeded and found nothing. A failed count also
    // leaves total at 0, so the call's own result has to be tested; in that case the command goes
    // on to the normal choice.
    if (CountAllUsableImageEntities(&total) && total == 0) {
        PromptText(GetPrompt(kPromptNoImageCreating));
        return Cmd_GCREATE(CurrentCommandContext(0));
    }
    ZcDbObjectId entity;
    int chosen = IsmChooseBitonalImage(dialogMode, &entity);
    // A colour image cannot be activated as it is. After the conversion offer the entity is tested
    // again, and the choice stands only if the entity is not null, the query succeeds and it
    // reports a bitonal image; a declined conversion therefore ends the command with 0.
    if (chosen == kColourImageChosen) {
        OfferColorImageConversion(CurrentCommandContext(0), entity);
        int bitonal = 0;
        chosen = !entity.isNull() && IsmImageIsBitonal(&bitonal, entity) && bitonal;
    }
    if (!chosen) return 0;
    if (entity.isNull()) {
        PromptText(GetPrompt(kPromptNothingActivated));
        return 0;
    }
    // Activation must precede loading, and the host's entity is updated only once the load has
    // succeeded. A failed activation resets the session so that no half-set state remains.
    if (!IsmActivateImage(entity)) {
        IsmResetState();
        return 0;
    }
    if (!IsmLoadImage(dialogMode)) return 0;
    IsmUpdateImageEntity();
    return 1;
}

// Cmd_GACTIVE travels as a function pointer, as it does to IsmEnsureActiveImage in GEXPORT, so its
// signature must keep matching what both callees accept.
int RasterizeEntitiesOption(int mode) {
    return RasterizeEntities(mode, Cmd_GACTIVE);
}

int Cmd_GDETACH(int32_t) {
    int dialogMode = IsDialogMode();
    if (!IsmHaveDrawing()) {
        sayNoDrawing(dialogMode);
        return 0;
    }
    CIsmSelectObject select;
    select.kind = CIsmSelectObject::kAny;
    if (!select.Select()) return 0;
    ZcDbObjectId def;
    if (!ImageDefIdOfEntity(select.Chosen(), &def)) return 0;
    // Starts at 0, so if the query leaves it untouched the image counts as unmodified and is
    // detached without a question.
    int modified = 0;
    ImageDefIsModified(def, &modified);
    if (modified) {
        int answer = MessageBoxW(GetActiveWindow(), GetPrompt(kPromptSaveBeforeDetach),
                                 GetPrompt(kPromptWarningCaption), MB_YESNO | MB_ICONINFORMATION);
        // Yes saves first, and a failed save stops the detach so the edits are not lost. No goes
        // on without saving. Any other answer, such as the 0 MessageBoxW gives when it cannot show
        // the box, leaves everything in place.
        if (answer == IDYES) {
            const wchar_t* path = ImageDefFilePath(def);
            std::wstring current = path ? path : L"";
            if (!IsmSaveImageAs(current.c_str(), def)) return 0;
        }
        if (answer != IDYES && answer != IDNO) return 0;
    }
    // The active image is released before its definition is removed, or the session would go on
    // pointing at a definition that is gone. Detaching another image leaves the active one alone.
    if (def == GetIsmState()->GetImageDef()) IsmDeactivate();
    return IsmRemoveImageDef(def);
}

// The result is 1 even when the help file is not found; the command then simply opens nothing.
int Cmd_GHELP(int32_t) {
    wchar_t found[1024] = {};
    // The help file ships with the plug-in: on the support path or beside the library.
    if (FindSupportFile(L"zeroror.uva", found, 1024) == RTNORM) zcedHelp(found, nullptr, 0);
    return 1;
}

int Cmd_GATTACH(const CommandContext& c) {
    try {
        int dialogMode = IsDialogMode();
        if (!IsmHaveDrawing()) {
            sayNoDrawing(dialogMode);
            return 0;
        }
        wchar_t path[kRasterPathChars], extension[kRasterExtChars];
        wchar_t defaultExtension[kRasterExtChars];
        const ImageRecord& r = c.image;
        // The buffer serves both ways: it goes into the file question holding the configured
        // folder and comes out holding the chosen file, which is what gets attached.
        swprintf(path, kRasterPathChars, L"%ls", r.rasterFolder);
        swprintf(defaultExtension, kRasterExtChars, L"%ls", r.defaultExtension);
        if (!GetRasterFileToOpen(g_kwReadFormats, GetPrompt(kPromptRasterFileQuestion), path,
                                 defaultExtension, r.extensionList, extension, 0))
            return 0;
        ZcDbObjectId entity;
        const double origin[2] = {0, 0};
        if (!IsmAttachImageFile(path, dialogMode, &entity, origin, r.layerName, r.imageColor))
            return 0;
        // From here on the image is attached, whatever the result. With activation switched off,
        // or for an image that is not bitonal, the command ends with 1; only a failed activation
        // gives 0, and even then the attachment is not undone.
        if (!r.activateOnAttach) return 1;
        int bitonal = 0;
        if (IsmImageIsBitonal(&bitonal, entity) && bitonal)
            return activateAttached(dialogMode, entity);
        return 1;
    } catch (...) {
        PrintLastSystemError();
        zcutPrintf(L"%s", GetPrompt(kPromptCommandIncomplete));
        return 0;
    }
}

int Cmd_GINFO(const CommandContext& c) {
    ShowTextPage();
    aHandleStatus status = {};
    reditCall<REDIT_STATUS>(status);
    zcutPrintf(L"\n");
    zcutPrintf(L"%s", GetPrompt(kPromptImageStatus));
    if (c.image.hasFile) {
        // 0 means no format name is known: a code without a case prints no format line, and the
        // rest of the report follows as usual.
        int prompt = 0;
        switch (REDIT_STATUS_FMT(&status)) {
        case 3:
            prompt = kPromptFormatRnl;
            break;
        case 4:
            prompt = kPromptFormatG3;
            break;
        case 5:
            prompt = kPromptFormatG4;
            break;
        case 6:
            prompt = kPromptFormatCals;
            break;
        case 7:
            prompt = kPromptFormatRlc;
            break;
        case 10:
            prompt = kPromptFormatTiff;
            break;
        case 13:
            prompt = kPromptFormatDi;
            break;
        case 20:
            prompt = kPromptFormatPcx;
            break;
        case 32:
            prompt = kPromptFormatC4;
            break;
        default:
            break;
        }
        if (prompt) zcutPrintf(L"%s", GetPrompt(prompt));
    }
    IsmReportImages();
    GeoExtents limits = {};
    GetDrawingLimits(&limits);
    // The prompt text is itself the format string, so its wording must keep exactly four
    // conversions, in the order lower x, lower y, upper x, upper y.
    zcutPrintf(GetPrompt(kPromptDrawingLimits), limits.xmin, limits.ymin, limits.xmax, limits.ymax);
    zcutPrintf(L"\n");
    PrintSeparatorLine();
    zcutPrintf(L"\n\n");
    zcutPrintf(GetPrompt(kPromptProductLine), GetPrompt(kPromptWarningCaption), kBuildText);
    zcutPrintf(L"\n\n");
    // Waits for the user before the switch back to the graphics screen, which would otherwise hide
    // the report at once.
    PausePrompt(GetPrompt(kPromptPressEnter));
    GraphScreen();
    return 1;
}

int Cmd_GREFERENCE(int32_t) {
    int dialogMode = IsDialogMode();
    if (!haveDrawing()) return sayNoDrawing(dialogMode);
    IsmDeactivate();
    // Finding nothing to convert is not a failure: the user is told and the result is still 1.
    if (IsmConvertAllNativeDefs() == 0) tell(dialogMode, GetPrompt(kPromptNoNativeImages));
    return 1;
}

int Cmd_GIMPORT(const CommandContext& c) {
    int dialogMode = IsDialogMode();
    if (!haveDrawing()) return sayNoDrawing(dialogMode);
    IsmDeactivate();
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kImportFilter);
    dialog.m_ofn.nFilterIndex = 1;
    if (dialog.DoModal() != IDOK) return 0;
    std::wstring path = dialog.GetPathName();
    if (path.empty()) return 0;
    std::wstring copy;
    // The converted copy is what gets attached, never the file the user picked.
    if (!ConvertRasterFileCopy(path.c_str(), 1, &copy)) return 0;
    // A copy in the drawing's folder is attached by its name there, as GATTACH attaches a
    // name given relative to it: the drawing and its scans can move together.
    // (An unsaved drawing has no folder: its prefix is only the current directory.)
    wchar_t folder[kRasterPathChars] = {};
    resbuf titled = {};
    if (zcedGetVar(L"DWGTITLED", &titled) == RTNORM && titled.restype == RTSHORT &&
        titled.resval.rint == 1 && GetStringVariable(L"DWGPREFIX", folder, kRasterPathChars) &&
        folder[0]) {
        const std::wstring prefix = folder;
        // Only a file directly in the drawing's folder is shortened. With the prefix /d/ (3
        // characters), /d/scan.tif becomes scan.tif, but /d/old/scan.tif keeps its full path
        // because another slash follows position 3. The prefix must end in a slash, or /d would
        // also match /data/scan.tif, and the size test keeps the name from becoming empty.
        if (prefix.back() == L'/' && copy.size() > prefix.size() &&
            copy.compare(0, prefix.size(), prefix) == 0 &&
            copy.find(L'/', prefix.size()) == std::wstring::npos)
            copy.erase(0, prefix.size());
    }
    try {
        const double origin[2] = {0, 0};
        ZcDbObjectId entity;
        if (!IsmAttachImageFile(copy.c_str(), 0, &entity, origin, c.image.layerName,
                                c.image.imageColor))
            return 0;
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, and the handler that ends one must delete it.
        e->Delete();
        PrintLastSystemError();
        PromptText(GetPrompt(kPromptCommandIncomplete));
        return 0;
    }
    ShowWarningBox(GetPrompt(kPromptImported));
    return 1;
}

int Cmd_GEXPORT(const CommandContext& c) {
    int dialogMode = IsDialogMode();
    if (!haveDrawing()) return sayNoDrawing(dialogMode);
    if (IsmEnsureActiveImage(&c.image, Cmd_GACTIVE) != 1) return 0;
    const wchar_t* file = ImageDefFilePath(GetIsmState()->GetImageDef());
    if (!file) {
        zcutPrintf(L"Error cannot retrieve image file name from XREF:Definition");
        return 0;
    }
    try {
        wchar_t proposal[1024];
        ExportProposal(file, proposal, std::size(proposal));
        std::wstring name;
        // Kept outside the loop so that when the dialog comes back after a blank extension it
        // still shows the format the user had selected.
        DWORD filterIndex = 1;
        for (;;) {
            try {
                CFileDialog dialog(FALSE, L"cg4", proposal, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                                   kExportFilter);
                dialog.m_ofn.nFilterIndex = filterIndex;
                if (dialog.DoModal() != IDOK) return 0;
                name = dialog.GetPathName();
                filterIndex = dialog.m_ofn.nFilterIndex;
                if (name.empty()) return 0;
                if (!dialog.GetFileExt().empty()) break;
            } catch (CException* e) {
                // Zeroed so that it can be appended even if no message is supplied. The text has
                // to be fetched before the exception is deleted.
                wchar_t text[512] = {};
                e->GetErrorMessage(text, (UINT)std::size(text));
                e->Delete();
                std::wstring message = L"GEXPORT: the file dialog failed: ";
                message += text;
                ShowMessageBox(message.c_str(), MB_OK | MB_ICONWARNING);
                return 0;
            }
            ShowWarningBox(L"File extension is blank. Please select the format.");
        }
        // The format follows the selected filter, not the extension typed: the dialog's index,
        // counted from 1, is looked up as a group, and 0 (no code for it) falls back to the
        // default format.
        int32_t format = GetExportFileTypes()->CodeOfGroup((int32_t)filterIndex);
        if (format == 0) format = kDefaultExportFormat;
        // The longest name accepted has kEnginePathChars - 1 characters, which leaves room for the
        // terminating null.
        if (name.size() >= kEnginePathChars) {
            PrintPathTooLong(name.c_str());
            return 0;
        }
        // An export is one page: over a file of several it would take the others with it.
        if (RefuseOnePageOverMany(name.c_str())) return 0;
        // Allows four bytes for each wide character, since one character may need several in the
        // narrow encoding.
        char ansi[4 * kEnginePathChars];
        WideToAnsi(name.c_str(), ansi, (int)sizeof ansi);
        int rc = SaveRasterFile(ansi, format, 0);
        if (rc != 0) {
            ShowWarningBox(L"GEXPORT could not save the image file");
            zcutPrintf(GetPrompt(kPromptImageNotSaved), name.c_str());
            zcutPrintf(L"\n");
            ReportRasterEditError(rc);
            return 0;
        }
        zcutPrintf(GetPrompt(kPromptImageWritten), name.c_str());
        zcutPrintf(L"\n");
        return 1;
    } catch (CException* e) {
        e->Delete();
        PrintLastSystemError();
        PromptText(GetPrompt(kPromptCommandIncomplete));
        return 0;
    }
}

int Cmd_GPDFATTACH(int32_t argument) {
    (void)argument;
    if (!zcdbHostApplicationServices()->workingDatabase()) {
        sayNoDrawing(IsDialogMode());
        return 0;
    }
    try {
        // The dialog's outcome is not looked at, so 1 means only that it ended without an
        // exception.
        RunPdfAttachDialog();
        return 1;
    } catch (...) {
        PrintLastSystemError();
        PromptText(GetPrompt(kPromptCommandIncomplete));
        return 0;
    }
}
