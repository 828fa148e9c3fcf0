// zelcolor24.h - the stand-in of the maker's colour library: the dialogs the plug-in calls
// into, in a shared library of its own that the plug-in links (without it the plug-in does not
// load). The original is bound by ordinal; here every ordinal is one exported function:
//   ordinal 2   ZelColorChooseImage   the image chooser
// (ordinals 3, 4 and 7, the colour reduction, the choice of the colour-image action and the
// array parameters, join with the commands that call them). Every call takes 0 (no owner
// window) first, a request record second and the plug-in's prompt callbacks third, and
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
void ZelColorClearRecords();
