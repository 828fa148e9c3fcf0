/*
 * savetrack.h - save tracking and the document reactor.
 *
 * SaveWatch sees every save and every command: it has modified images written back when the
 * drawing is saved and runs the command epilogue when a command ends.  While a save runs, a
 * Saver object stands in the named objects dictionary under "SAVER"; the host's filer tells
 * it the DWG version being written, which the LISP function "lastsave" answers.  GCDocReactor
 * offers to save images when a document closes and re-reads the configuration when another
 * document becomes current.  The image work is the image bridge's, called directly.
 */
#ifndef ZELRAST_HOST_SAVETRACK_H
#define ZELRAST_HOST_SAVETRACK_H

#include "zced.h"

class SaveWatch final : public ZcEditorReactor {
  public:
    ~SaveWatch() override;
    void beginSave(ZcDbDatabase* db, const wchar_t* intendedName) override;
    void saveComplete(ZcDbDatabase* db, const wchar_t* actualName) override;
    void abortSave(ZcDbDatabase* db) override;
    void commandWillStart(const wchar_t* name) override;
    void commandEnded(const wchar_t* name) override;
    void commandCancelled(const wchar_t* name) override;
    void commandFailed(const wchar_t* name) override;

    int32_t lastSaveVersion = 0;    // DWG version of the last save; 0 after host message 9
    int32_t saveCommandRunning = 0; // 1 while QSAVE, SAVE or SAVEAS runs
    // A failed save leaves what the last one left: the version before host message 9, and
    // the images of a save inside another command are saved only once the save succeeded.
    int32_t versionBeforeSave = 0;
    int32_t imagesAfterSave = 0;
};

class Saver final : public ZcDbObject {
  public:
    static ZcRxClass* desc();
    ZcRxClass* isA() const override;
    Zcad::ErrorStatus dwgInFields(ZcDbDwgFiler* filer) override;
    Zcad::ErrorStatus dwgOutFields(ZcDbDwgFiler* filer) const override;
    Zcad::ErrorStatus decomposeForSave(ZcDb::ZcDbDwgVersion ver, ZcDbObject*& replaceObj,
                                       ZcDbObjectId& replaceId, bool& exchangeXData) override;
};

class GCDocReactor final : public ZcApDocManagerReactor {
  public:
    void documentToBeDestroyed(ZcApDocument* doc) override;
    void documentLockModeChanged(ZcApDocument* doc, ZcApDocument::LockMode myPrevMode,
                                 ZcApDocument::LockMode myCurMode, ZcApDocument::LockMode curMode,
                                 const wchar_t* globalCmdName) override;
    void documentBecameCurrent(ZcApDocument* doc) override;
};

void RegisterSaverClass();
// The same, handing the class's application-name callback to the host.
void RegisterSaverClassWithCallback(ZcRxAppNameChangeFunc callback);
void StartSaveWatch();
int LispLastSave();
void PlantSaverObject();
void RemoveSaverObject();
void SaveImagesForDrawingSave();
// The configuration read again into the current record (the pixel conversion reset first),
// its text-recognition keys handed to text recognition; start-up does the same.
void ReloadConfiguration();

#endif
