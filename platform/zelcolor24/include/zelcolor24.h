// zelcolor24.h - the stand-in of the maker's colour library: the dialogs the plug-in calls
// into, in a shared library of its own that the plug-in links (without it the plug-in does not
// load). The original is bound by ordinal; here every ordinal is one exported function:
//   ordinal 2   ZelColorChooseImage       the image chooser
//   ordinal 3   ZelColorChooseReduction   the number of colours of a reduction
//   ordinal 4   ZelColorChooseAction      what to do with a colour image
// (ordinal 7, the array parameters, joins with the command that calls it). Every call takes 0 (no
// owner window) first, a request record second and the plug-in's prompt callbacks third, and
// answers 0 when the user cancelled.
#pragma once

#include "zced.h"
#include "zwafx.h"

#include <cstddef>
#include <cstdint>
#include <bit>
#include <string>
#include <vector>

// The texts of the plug-in's two prompt tables, for the library's own texts.
struct PromptCallbacks {
    const wchar_t* (*GetPrompt)(int number);
    const wchar_t* (*GetDlgPrompt)(int number);
};

struct ImageChooserRequest;
// Fills the chooser's list (four columns: name, file name, bitonal yes/no, path; the item
// value of a row is its entity: ZelColorItemValue) and stores the row count; 0 when there is
// nothing to list.
typedef int (*ImageChooserFill)(ImageChooserRequest* request, CListCtrl* list);

struct ImageChooserRequest {
    ImageChooserFill fill;      // called by the library
    int32_t organisationFilter; // 1 bitonal only, 2 non-bitonal only, else all
    int32_t allEntities;        // 0: the first usable entity of each definition
    uint8_t reserved[8];        // neither set nor read
    ZcDbObjectId chosenEntity;  // written by the library
    int32_t rowCount;           // written by the fill callback
    int32_t noChoice;           // written by the library: 1 means take no entity
};
static_assert(sizeof(PromptCallbacks) == 16 && offsetof(PromptCallbacks, GetDlgPrompt) == 8);
static_assert(offsetof(ImageChooserRequest, organisationFilter) == 8 &&
              offsetof(ImageChooserRequest, allEntities) == 12 &&
              offsetof(ImageChooserRequest, chosenEntity) == 24 &&
              offsetof(ImageChooserRequest, rowCount) == 32 &&
              offsetof(ImageChooserRequest, noChoice) == 36 && sizeof(ImageChooserRequest) == 40);

// An entity as a list row's item value, and back.
static_assert(sizeof(ZcDbObjectId) == sizeof(DWORD_PTR));
inline DWORD_PTR ZelColorItemValue(ZcDbObjectId id) {
    return std::bit_cast<DWORD_PTR>(id);
}
inline ZcDbObjectId ZelColorItemEntity(DWORD_PTR value) {
    return std::bit_cast<ZcDbObjectId>(value);
}

// Ordinal 2, the image chooser: makes the list with its four columns, has the request's fill
// callback fill it, shows the rows (numbered from 1) in the transcript and takes the answer
// from the script:
//   chooser row N    the entity of row N: chosenEntity, noChoice 0, answer 1
//   chooser none     no entity: noChoice 1, answer 1
//   chooser cancel   answer 0 (so does a script without an answer)
// A row that is not in the list is refused and the chooser asks again. Nothing of the request
// but chosenEntity and noChoice is written, and only when the answer is 1.
extern "C" int ZelColorChooseImage(void* owner, ImageChooserRequest* request,
                                   const PromptCallbacks* prompts);

// What the chooser showed and answered, oldest first, for tests.
struct ZelChooserRecord {
    std::vector<std::vector<std::wstring>> rows;
    std::vector<DWORD_PTR> values;
    int fillResult = 0;
    std::wstring answer; // "row N", "none", "cancel" or "" when none came
    int result = 0;
};
const std::vector<ZelChooserRecord>& ZelColorChooserRecords();

// The texts of ordinals 3, 4 and 7: dialog prompts of the plug-in, read through the callbacks.
enum : int {
    kZelTextActionCaption = 300, // ordinal 4: the caption, then one line per action
    kZelTextActionReduce = 301,
    kZelTextActionSeparate = 302,
    kZelTextActionBitonal = 303,
    kZelTextReductionCaption = 304, // ordinal 3: the caption
    kZelTextReductionCount = 305,   // "%d": the image's colours
    kZelTextReductionRange = 306,   // "%d %d": the smallest and largest choice
    kZelTextArrayCaption = 307,     // ordinal 7: the caption
};

// The record of ordinal 3, all int32.
struct ColorReductionChoice {
    int32_t wanted;      // in: proposed; out: the user's choice
    int32_t colourCount; // in: the image's colours (260 meaning 260 or more)
    int32_t maxColours;  // in: the largest allowed choice
    int32_t minColours;  // in: the smallest allowed choice
    int32_t reduce;      // out: non-zero reduce to wanted; 0 convert to bitonal instead
};
static_assert(sizeof(ColorReductionChoice) == 20 && offsetof(ColorReductionChoice, reduce) == 16);

// Ordinal 4, the choice of the colour-image action: shows the three actions in the transcript
// and takes the answer from the script:
//   action reduce | separate | bitonal   *action 0, 1 or 2, answer 1
//   action N                             *action N (any integer), answer 1
//   action cancel                        answer 0 (so does a script without an answer)
// Another answer is refused and the dialog asks again. *action is written only on answer 1.
extern "C" int ZelColorChooseAction(void* owner, int32_t* action, const PromptCallbacks* prompts);

// Ordinal 3, the number of colours of a reduction: shows the image's colours and the range
// (minColours to maxColours, taken the other way round when the maximum is the smaller: a
// caller may pass a maximum below the minimum) and takes the answer from the script:
//   colours N        wanted N (within the range), reduce 1, answer 1
//   colours          the proposed wanted, reduce 1, answer 1
//   colours bitonal  reduce 0, answer 1 (wanted unchanged)
//   colours cancel   answer 0 (so does a script without an answer)
// A number outside the range or another answer is refused and the dialog asks again. Only
// wanted and reduce are written, and only on answer 1.
extern "C" int ZelColorChooseReduction(void* owner, ColorReductionChoice* choice,
                                       const PromptCallbacks* prompts);

// The record of ordinal 7, kept by the caller between calls: the dialog shows its values and
// writes the user's back.
struct ArrayDialogRecord {
    uint8_t arrayType;    // 1 rectangular, 0 polar
    int32_t rows;         // rectangular
    int32_t columns;      //
    double secondSpacing; // drawing units: the row spacing
    double firstSpacing;  // drawing units: the column spacing
    int32_t items;        // polar
    double fillAngle;     // degrees
    uint8_t rotate;       // non-zero: the items are turned
    int32_t action;       // out: 1 when the user asks to show the spacing in the drawing
    int32_t errorCode;    // out: an errno value when cancelled, else 0
};
static_assert(offsetof(ArrayDialogRecord, rows) == 4 && offsetof(ArrayDialogRecord, columns) == 8 &&
              offsetof(ArrayDialogRecord, secondSpacing) == 16 &&
              offsetof(ArrayDialogRecord, firstSpacing) == 24 &&
              offsetof(ArrayDialogRecord, items) == 32 &&
              offsetof(ArrayDialogRecord, fillAngle) == 40 &&
              offsetof(ArrayDialogRecord, rotate) == 48 &&
              offsetof(ArrayDialogRecord, action) == 52 &&
              offsetof(ArrayDialogRecord, errorCode) == 56);

// What ordinals 3, 4 and 7 were given and answered, oldest first, for tests.
struct ZelColorCallRecord {
    int ordinal = 0;
    ColorReductionChoice given = {}; // ordinal 3: the record as it came in
    ArrayDialogRecord array = {};    // ordinal 7: the record as it came in
    std::vector<std::wstring> texts; // what was shown, line by line
    std::wstring answer;             // the accepted answer's words, "" when none came
    int result = 0;
};
const std::vector<ZelColorCallRecord>& ZelColorCallRecords();
// Ordinal 7, the array parameters: shows the record's fields and takes one script line of
// changes ending in how the dialog closes:
//   array [type rectangular|polar] [rows N] [columns N] [rowspacing X] [columnspacing X]
//         [items N] [angle X] [rotate 0|1] ok|measure|cancel [error N]
// ok: action 0, answer 1; measure: action 1 (show the spacing in the drawing), answer 1;
// cancel: errorCode N (0 without), answer 0, no other field changed.  Counts must be 1 or
// more and spacings and the angle finite; a line with a wrong word is refused and the dialog
// asks again; a script without an answer cancels with errorCode 0.
extern "C" int ZelColorArrayDialog(void* owner, ArrayDialogRecord* record,
                                   const PromptCallbacks* prompts);

// Forgets the records of every ordinal.
void ZelColorClearRecords();
