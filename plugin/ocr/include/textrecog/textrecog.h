/*
 * textrecog.h - text recognition in the plug-in: the recognition settings and their exchange
 * with the maker's text settings library, the lists of ICR pattern files from the
 * configuration to the unload, the commands GTCONFIG and GTCONVRT, the text callback that
 * makes TEXT entities, and the saving of trained files when the last drawing unloads.
 *
 * The pattern files: the configuration's files (key 41) gather in the configured list; the
 * first exchange that finds it non-empty makes it the active list.  Every exchange marks each
 * active entry for closing (flag 2) and then keeps, adds (flag 1, or 5 for the trainable
 * file) or re-marks the files the library answered; GTCONFIG then opens, saves, marks for
 * training and closes them in the engine, and drops closed and failed entries (the purge).
 *
 * All of it lives in one state record (textRecog()) that the installer assigns afresh; it
 * runs on the host's command thread only.
 */
#ifndef ZELRAST_TEXTRECOG_TEXTRECOG_H
#define ZELRAST_TEXTRECOG_TEXTRECOG_H

#include "bridge/bridge.h"
#include "runecv24.h"

#include <cstdint>
#include <string>
#include <vector>

struct TextConfiguration;

enum IcrEntryFlag : int16_t {
    ICR_ENTRY_OPEN = 1,       // to be opened
    ICR_ENTRY_CLOSE = 2,      // to be closed and removed from the list
    ICR_ENTRY_TRAINABLE = 4,  // new patterns go into it
    ICR_ENTRY_SAVE = 8,       // to be saved
    ICR_ENTRY_BAD = 16,       // cannot be opened or of the wrong type
    ICR_ENTRY_SHORT = 32,     // cut short
    ICR_ENTRY_BAD_HEADER = 64 // header missing or wrong
};

enum {
    TEXT_AMBIGUOUS_SLOTS = 20, // ambiguous-character groups
    TEXT_AMBIGUOUS_CHARS = 8,  // characters of a group (the 8-bit copy holds its zero too)
    TEXT_NAME_CHARS = 256      // file names, the zero included
};

struct IcrFileEntry {
    wchar_t name[TEXT_NAME_CHARS]; // the pattern file's path
    wchar_t shortName[80];         // a second copy of the path, cut to 79 characters
    int16_t flags;                 // IcrEntryFlag bits
    int32_t fileID;                // as REDIT_TEXT_ICR_OPEN gave it; -1 when closed
};

// The options of the training review (GTRAIN), kept for the plug-in's load: the labels and
// orientation texts to review, the two toggles that restrict the review to them, and where
// the options dialog and its two list editors were when last closed with OK.
enum {
    TRAIN_CHAR_SLOTS = 15,   // labels in the list
    TRAIN_ORIENT_SLOTS = 10, // orientation texts in the list
    TRAIN_ENTRY_CHARS = 8,   // characters of an entry (the wide copy holds its zero too)
    TRAIN_EDIT_CHARS = 32    // characters read from a list editor's edit box
};
enum TrainDialog { TRAIN_DIALOG_OPTIONS = 0, TRAIN_DIALOG_CHARS = 1, TRAIN_DIALOG_ORIENTS = 2 };

struct TextTrainOptions {
    wchar_t chars[TRAIN_CHAR_SLOTS][TRAIN_ENTRY_CHARS + 1] = {};
    int32_t numChars = 0;
    wchar_t orients[TRAIN_ORIENT_SLOTS][TRAIN_ENTRY_CHARS + 1] = {};
    int32_t numOrients = 0;
    int32_t onlyChars = 0;  // "toggleCharacters"
    int32_t onlyOrient = 0; // "toggleOrient"
    // Rebuilt from the orientation texts at each run; one slot more than the list holds.
    int16_t orientValues[TRAIN_ORIENT_SLOTS + 1] = {};
    wchar_t* charList[TRAIN_CHAR_SLOTS] = {}; // the labels as the dialog hands them out
    int32_t x[3] = {-1, -1, -1};              // TrainDialog positions; -1 the host's place
    int32_t y[3] = {-1, -1, -1};
};

struct TextRecogState {
    TextRecogSettings settings{}; // the record shared with the settings library
    std::vector<IcrFileEntry> configuredIcr, activeIcr;
    bool configuredTakenOver = false;
    std::vector<int16_t> orientations; // ascending degrees, no duplicates
    bool ambiguousMade = false;
    wchar_t ambiguous[TEXT_AMBIGUOUS_SLOTS][TEXT_AMBIGUOUS_CHARS + 1] = {};
    char ambiguousBytes[TEXT_AMBIGUOUS_SLOTS][TEXT_AMBIGUOUS_CHARS] = {};
    std::vector<std::wstring> dictionaries;
    int32_t trainingDictIndex = -1;
    std::wstring trainingDictName; // empty when there is none
    bool configured = false;       // a GTCONFIG ran to its end
    bool touchLoaded = false;      // the touching references were loaded once
    int32_t deleteRaster = 0;      // erase the recognised raster
    int32_t buttonMode = 0;        // of the verify dialogs: 0 recognition, 1 training
    // A pattern was trained, or a reviewed one changed or deleted, since the trainable file
    // was last saved: only then is its saving asked at unload.
    bool trainablePatternsChanged = false;
    TextTrainOptions train;
};
// Recognition's one state record, the same object for the whole run.
TextRecogState& textRecog();

// What the configuration's text keys add: key 37 (kept by nobody), key 40, key 41, key 69.
void SetTextNameList(wchar_t** names);
void AddTextAmbiguous(const wchar_t* group);
void AddIcrFile(const wchar_t* name);
void AddDictionaryFile(const wchar_t* name);
// Takes over what one read of the configuration file gave for text recognition, in the file's
// order: its names list, then every ambiguous group, ICR file and dictionary file as above.
void TakeTextConfiguration(const TextConfiguration& config);

// Fills the shared record from the image record (the current one) and the recognition state,
// shows the settings library's dialog and takes back what it answered: the image record's
// recognition values, the dictionaries, the orientations and the active ICR list (see the
// file comment).  The record is copied back whatever the answer.  *saveDictionaryNow receives
// the library's request to save the training dictionary.  The library's answer: non-zero
// when accepted.
int ExchangeTextSettings(TextRecogState& t, ImageRecord& image, int32_t* saveDictionaryNow);

// Drops the closed and failed entries of the active list, with a warning box for each failed
// one (dialog prompts 33 and 34).
void PurgeActiveIcrList(TextRecogState& t);

// The commands (arg 1 from the command table: pattern files of any type are opened).
// GTCONFIG on the current image record: 1 when configured.
int Cmd_GTCONFIG(ImageRecord& image, int32_t arg);
// GTCONVRT's work: the text of a selection recognised (the selection loop's entities option
// runs rasterize; without an active image, the current record not open, activate runs first;
// the texts go to the session's vector output layer); 1 when the text was recognised.
int RecognizeText(BridgeState& session, ImageRecord& current, int32_t arg,
                  RasterizeEntitiesFn rasterize, ActivateImageFn activate);

// GTRAIN: the review of the trainable pattern file's patterns in the character verification
// dialog (REDIT_TRAIN_TEXT), restricted by the options dialog.  Prompt 654 in a warning box
// when there is no trainable file; 0 on a host below version 12 or when the options are not
// accepted.  1 when the review ran.
int Cmd_GTRAIN(int32_t arg);

// The options dialog "textTrain" of the loaded dialog file dclId, with its list editors
// "TextTrainChars" and "TextTrainOrient".  Outputs cleared first; on OK *ok = 1 and, for each
// toggle that is on with a non-empty list, the labels (wide) or the orientations (whole
// degrees, -90 as 270, 450 as 90) and their counts.  The arrays belong to the options.  1 when
// the options were accepted, else 0 (a dialog that cannot be opened goes to zcdbFail).
int RunTextTrainDialog(int dclId, int* ok, int* numOrients, short** orients, int* numChars,
                       wchar_t*** chars);

// The engine's text callback: a TEXT entity on the current layer for every non-empty string,
// height and insertion point converted from pixels.  1.  Its name is the engine's name for
// the callback's type, so it lives in a namespace of its own.
namespace textrecog {
int callbackTextString(int count, char** strings, double* heights, double* positions,
                       int orientation, int first);
}

// At the unload of the last drawing (ask 1): asks whether to save the trainable pattern file
// and the training dictionary, saves what was confirmed, purges the active list.  1.
int SaveTextRecognitionFiles(int ask);

// The installer: state afresh.
void InstallTextRecognition();

#endif
