// runecv24.h - the stand-in of the maker's text settings library: the recognition settings
// dialog the plug-in calls on a shared settings record, in a shared library of its own that
// the plug-in links (without it the plug-in does not load). The original is bound by ordinal;
// here ordinal 1 is the exported function RunecvTextSettings.
//
// The dialog is answered from the host's script by one line
//   textsettings ITEM ... press ok|cancel
// whose items change the record as the dialog's controls would:
//   min=R max=R space=R align=R            sizes (the record's units), space size, alignment
//   maxspaces=N thresh=N touch=0|1         maximum spaces, threshold, touching split
//   high=N low=N wordcheckoff=0|1 keep=0|1 word similarities, word check, keep the raster
//   heights=R,R,...  orient=D,D,...        at most 8 heights; searched degrees (empty: none)
//   icr=+FILE[:train] icr=-FILE icrtrain=FILE|none   pattern files and the trainable one
//   dict=+FILE[:train] dict=-FILE dicttrain=FILE|none dictionaries and the training one
//   ambig=+GROUP ambig=-GROUP cost=FILE    ambiguous groups (at most 20 of 8), the cost file
//   savetrain=1 savedict=1                 save the trainable file / training dictionary now
// An item that cannot be taken is said and the dialog waits for another line; "cancel" alone
// cancels, and so does a script without an answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The record the plug-in fills, the library shows and edits, and the plug-in reads back:
// 512 bytes, little-endian, 8-byte pointers; texts are zero-ended UTF-16. Lengths are in
// millimetres when the image's units are millimetres, else in inches.
struct TextRecogSettings {
    double minCharSize;          // 0
    double maxCharSize;          // 8
    double spaceSize;            // 16
    int32_t maxSpaces;           // 24
    uint8_t unused28[4];         // 28
    double charAlignment;        // 32, percent
    int32_t recogThreshold;      // 40
    int32_t touchingSplit;       // 44
    int32_t icrCount;            // 48
    int32_t saveTrainableNow;    // 52, out
    int32_t trainableIndex;      // 56, -1 none
    uint8_t unused60[4];         // 60
    char16_t** icrNames;         // 64
    int32_t highSimilarity;      // 72
    int32_t lowSimilarity;       // 76
    int32_t dictCount;           // 80
    uint8_t unused84[4];         // 84
    char16_t** dictNames;        // 88
    char16_t* costFile;          // 96
    int32_t saveDictionaryNow;   // 104, out
    int32_t trainingDictIndex;   // 108, -1 none
    uint8_t orientations[360];   // 112, byte d: d degrees searched
    int32_t smallestOrientation; // 472, in
    int32_t ambiguousCount;      // 476
    char16_t** ambiguous;        // 480, groups of at most 8 characters
    int32_t heightCount;         // 488
    uint8_t unused492[4];        // 492
    double* heights;             // 496
    int32_t wordCheckOff;        // 504
    int32_t keepRaster;          // 508, 0: the recognised raster is erased
};

#define RUNECV_PIN(field, offset)                                                                  \
    static_assert(offsetof(TextRecogSettings, field) == (offset), "TextRecogSettings." #field)
RUNECV_PIN(minCharSize, 0);
RUNECV_PIN(maxCharSize, 8);
RUNECV_PIN(spaceSize, 16);
RUNECV_PIN(maxSpaces, 24);
RUNECV_PIN(charAlignment, 32);
RUNECV_PIN(recogThreshold, 40);
RUNECV_PIN(touchingSplit, 44);
RUNECV_PIN(icrCount, 48);
RUNECV_PIN(saveTrainableNow, 52);
RUNECV_PIN(trainableIndex, 56);
RUNECV_PIN(icrNames, 64);
RUNECV_PIN(highSimilarity, 72);
RUNECV_PIN(lowSimilarity, 76);
RUNECV_PIN(dictCount, 80);
RUNECV_PIN(dictNames, 88);
RUNECV_PIN(costFile, 96);
RUNECV_PIN(saveDictionaryNow, 104);
RUNECV_PIN(trainingDictIndex, 108);
RUNECV_PIN(orientations, 112);
RUNECV_PIN(smallestOrientation, 472);
RUNECV_PIN(ambiguousCount, 476);
RUNECV_PIN(ambiguous, 480);
RUNECV_PIN(heightCount, 488);
RUNECV_PIN(heights, 496);
RUNECV_PIN(wordCheckOff, 504);
RUNECV_PIN(keepRaster, 508);
#undef RUNECV_PIN
static_assert(sizeof(TextRecogSettings) == 512 && sizeof(void*) == 8 && sizeof(char16_t) == 2 &&
              alignof(TextRecogSettings) == 8);

enum { RUNECV_MAX_HEIGHTS = 8, RUNECV_MAX_GROUPS = 20, RUNECV_GROUP_CHARS = 8 };

// The caller's text of a control by its id, null when it has none (the recognition's own
// callback type: a header of the library declares it as it takes it, and the compiler holds
// the two declarations equal wherever both are seen).
typedef const wchar_t* (*TextIdFunc)(int id);
typedef void* (*RunecvAllocate)(size_t count, size_t size); // zero-filled, as calloc
typedef void (*RunecvRelease)(void* block);

// Ordinal 1: shows the settings, asks text for the ids of its controls (3001 to 3070, in
// order), and on OK writes the edited values into the record. A string or array it changes
// is replaced by a new one from allocate and the old one (with the strings of an old array)
// given to release. The two save-now fields are set on every call: 1 only when asked and
// accepted. Answers 1 on OK, 0 on Cancel, for a null record or when memory runs out.
extern "C" int RunecvTextSettings(TextRecogSettings* settings, TextIdFunc text,
                                  RunecvAllocate allocate, RunecvRelease release);

// What one call showed and answered, for tests.
struct RunecvRecord {
    std::array<uint8_t, 512> shown{};                           // the record as it came in
    std::array<uint8_t, 512> returned{};                        // as it went back
    std::vector<std::u16string> icrNames, dictNames, ambiguous; // as shown
    std::vector<double> heights;
    std::u16string costFile;
    std::vector<std::pair<int, std::wstring>> texts; // the ids asked and their texts
    std::vector<int> missingTexts;                   // ids answered with null
    std::wstring answer;                             // the script's items ("" when none came)
    int result = 0;
};
const std::vector<RunecvRecord>& RunecvRecords();
void RunecvClearRecords();
