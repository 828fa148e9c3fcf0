/*
 * config.h - the configuration file "zelrast.cfg" and the image template.
 *
 * The file is plain text found on the host's support path: lines "KEY = value", comments
 * starting "REM " or "rem ".  Its 82 keys are main prompt texts (upper case, no blanks) and
 * are matched after the key of a line was stripped of blanks and upper-cased.  Every read
 * starts from the defaults, so a key the file no longer holds goes back to its default.  A
 * bad line never stops the read: it is reported (prompt 740 with key and value, then prompt
 * 37) and the key keeps its fallback or previous value.  Lengths are read in inches, or in
 * millimetres after the metric-scale key; they are held in inches.  After the read the
 * record takes the unit system of the working drawing (inch or millimetre insertion units),
 * so a scale of 1 under either key places a scan at its true size.
 */
#ifndef ZELRAST_FRAME_CONFIG_H
#define ZELRAST_FRAME_CONFIG_H

#include "frame/imagerecord.h"
#include "frame/keywords.h"

#include <string>
#include <vector>

// Globals of the vector output and burning commands set by the configuration; the defaults
// do not reset them (a fresh load gives 18, 1, "ZelHatches" and "ZelLinestyles").

// What the file says for text recognition (keys 37, 40, 41 and 69), as the file gives it:
// every read starts it empty and fills it in file order; text recognition takes it over after
// the read (the plug-in's top layer hands it on).
struct TextConfiguration {
    std::vector<std::wstring> names;           // key 37: the last line's names, at most 10
    std::vector<std::wstring> ambiguousGroups; // key 40: each line's value
    std::vector<std::wstring> icrFiles;        // key 41: files that could be read, found paths
    std::vector<std::wstring> dictionaryFiles; // key 69: the same
};

// Reads "zelrast.cfg" into record, and the text-recognition keys into frame().textConfig.  1
// when the file was read or is missing (a missing file is reported and the defaults stand); 0
// when memory ran out, which stops the read at once.
int ReadConfigurationFile(ImageRecord* record, const KeywordEntry* colors,
                          const KeywordEntry* saveExtensions, const KeywordEntry* readFormats,
                          const KeywordEntry* configKeys, const KeywordEntry* unusedChoice,
                          const KeywordEntry* sheetSizes, const KeywordEntry* outputChoice1,
                          const KeywordEntry* outputChoice2, const KeywordEntry* outputFormats,
                          const KeywordEntry* yesNo, const KeywordEntry* rotations);

// The drawing decides the unit system: 1 when the working drawing's insertion units are
// inches, 2 when millimetres, 0 for any other unit or without a drawing (the system the
// file set stands).
int DrawingUnitSystem();
// Brings a record read in one unit system to the other (system 0 changes nothing): the
// scale keeps its ratio of drawing to paper, so a scale of 1 stays true size, and the widths
// that the file gives in drawing units keep their size on the paper.  Lengths held in inches
// do not change.
void ApplyUnitSystem(ImageRecord* record, int system);

// Every configuration default into the record, with a new default extension list (the old
// one is freed).  0 when memory ran out.
[[nodiscard]] int SetConfigurationDefaults(ImageRecord* record, const KeywordEntry* saveExtensions);
// Forgets the extension list without freeing it (start-up, before the first defaults).
void ClearExtensionList(ImageRecord* record);
// Frees the extension list of the template (unload, tests).
void FreeExtensionList(ImageRecord* record);

// A length in inches: the leading real number of text, 0 when negative or infinite, divided
// by 25.4 when the record's units are millimetres.
double ParseConfigLength(const wchar_t* text, const ImageRecord* record);
// Two real numbers split at the first of the separators; 1 only when both are finite and
// above 0 (the outputs are left alone otherwise).
[[nodiscard]] int ParseNumberPair(double* first, double* second, const wchar_t* text,
                                  const wchar_t* separators);

int FolderExists(const wchar_t* drive, const wchar_t* folder);
// The user's documents folder ($HOME/Documents), created when missing.  260 characters.
[[nodiscard]] int GetDocumentsFolder(wchar_t* buffer);
[[nodiscard]] int CreateFolderPath(const wchar_t* path);
[[nodiscard]] int MakeUserDataFolder(wchar_t* buffer);
int SetUserRasterFolder();

#endif
