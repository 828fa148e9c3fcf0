/*
 * keywords.cpp - the keyword tables and their lookups.
 *
 *   LoadedKeywordTables, SetKeywordNames, FindKeyword, FindKeywordUpper, KeywordName
 *
 * Tables with fixed names (file formats, sheet sizes, angles) are written out in full.  The
 * tables whose names are main prompts are described by {prompt, value} rows; their values
 * and end rows come with the frame's fresh state (LoadedKeywordTables) and their names with
 * SetKeywordNames once the main prompt table is loaded (prompt -1 stands for the fixed name
 * "Obsolete" of configuration key 59).
 */
#include "frame/keywords.h"
#include "frame/framestate.h"
#include "frame/prompts.h"

#include <cwchar>
#include <cwctype>
#include <iterator>

/* ---- tables with fixed names ---- */

const KeywordEntry g_kwReadFormats[] = {
    {L"rnl", 3},   {L"g3", 4},      {L"g4", 5},     {L"cg4", 6},   {L"calsg4", 6},  {L"cal", 6},
    {L"rlc", 7},   {L"rtl", 8},     {L"ps", 9},     {L"tif", 10},  {L"tiff", 10},   {L"jdl", 11},
    {L"crf", 12},  {L"ccrf", 12},   {L"pcl", 14},   {L"opt", 15},  {L"opti", 15},   {L"vbf", 16},
    {L"aims", 17}, {L"hpaims", 17}, {L"nvj", 19},   {L"pcx", 20},  {L"rle", 21},    {L"nkk", 21},
    {L"tiu", 22},  {L"tiffu", 22},  {L"tiff3", 23}, {L"ti3", 23},  {L"tiff6", 27},  {L"ti6", 27},
    {L"jd4", 28},  {L"c4", 32},     {L"b4", 33},    {L"RNL", 3},   {L"G3", 4},      {L"G4", 5},
    {L"CG4", 6},   {L"CALSG4", 6},  {L"CAL", 6},    {L"RLC", 7},   {L"RTL", 8},     {L"PS", 9},
    {L"TIF", 10},  {L"TIFF", 10},   {L"JDL", 11},   {L"CRF", 12},  {L"CCRF", 12},   {L"PCL", 14},
    {L"OPT", 15},  {L"OPTI", 15},   {L"VBF", 16},   {L"AIMS", 17}, {L"HPAIMS", 17}, {L"NVJ", 19},
    {L"PCX", 20},  {L"RLE", 21},    {L"NKK", 21},   {L"TIU", 22},  {L"TIFFU", 22},  {L"TIFF3", 23},
    {L"TI3", 23},  {L"TIFF6", 27},  {L"TI6", 27},   {L"JD4", 28},  {L"C4", 32},     {L"B4", 33},
    {nullptr, -1},
};
// The 66 names are 33 spellings in lower case and the same 33 in upper case, because FindKeyword
// compares exactly; a mixed "Tif" matches neither and gets -1.
static_assert(std::size(g_kwReadFormats) == 66 + 1);
// Not interchangeable with g_kwReadFormats: "opt" is 52 here and 15 there, while 15 is called
// "ops" here. Order matters for KeywordName, which returns the first row of a value, so 21 gives
// "rle" and not "nkk".
const KeywordEntry g_kwSaveExtensions[] = {
    {L"rnl", 3},  {L"g3", 4},   {L"g4", 5},    {L"cg4", 6},  {L"cal", 6},  {L"rlc", 7},
    {L"rtl", 8},  {L"ps", 9},   {L"tif", 10},  {L"jdl", 11}, {L"crf", 12}, {L"pcl", 14},
    {L"ops", 15}, {L"vbf", 16}, {L"aim", 17},  {L"nvj", 19}, {L"pcx", 20}, {L"rle", 21},
    {L"nkk", 21}, {L"tiu", 22}, {L"ti3", 23},  {L"ti6", 27}, {L"jd4", 28}, {L"c4", 32},
    {L"b4", 33},  {L"bmp", 50}, {L"png", 51},  {L"opt", 52}, {L"RNL", 3},  {L"G3", 4},
    {L"G4", 5},   {L"CG4", 6},  {L"CAL", 6},   {L"RLC", 7},  {L"RTL", 8},  {L"PS", 9},
    {L"TIF", 10}, {L"JDL", 11}, {L"CRF", 12},  {L"PCL", 14}, {L"OPS", 15}, {L"VBF", 16},
    {L"AIM", 17}, {L"NVJ", 19}, {L"PCX", 20},  {L"RLE", 21}, {L"NKK", 21}, {L"TIU", 22},
    {L"TI3", 23}, {L"TI6", 27}, {L"JD4", 28},  {L"C4", 32},  {L"B4", 33},  {L"BMP", 50},
    {L"PNG", 51}, {L"OPT", 52}, {nullptr, -1},
};
static_assert(std::size(g_kwSaveExtensions) == 56 + 1);
// There is no "0" row, so "0" gives -1 like any unknown text.
const KeywordEntry g_kwQuarterTurns[] = {
    {L"90", 1},
    {L"180", 2},
    {L"270", 3},
    {nullptr, -1},
};
static_assert(std::size(g_kwQuarterTurns) == 3 + 1);
// Several names share a value: "tiff6", "ti6" and "tiled" are all 27, and KeywordName gives
// "tiff6". "g3" is not listed, so it gives -1 although g_kwReadFormats knows it.
const KeywordEntry g_kwOutputFormats[] = {
    {L"rnl", 3},    {L"g4", 5},     {L"cg4", 6},        {L"cal", 6},    {L"calsg4", 6},
    {L"rlc", 7},    {L"ps", 9},     {L"postscript", 9}, {L"tif", 10},   {L"tiff", 10},
    {L"crf", 12},   {L"ccrf", 12},  {L"rtl", 8},        {L"hpg", 29},   {L"hpgl", 29},
    {L"nvj", 19},   {L"jdl", 11},   {L"vbf", 16},       {L"opt", 15},   {L"opti", 15},
    {L"aim", 17},   {L"aims", 17},  {L"oce", 18},       {L"pcl", 14},   {L"pcx", 20},
    {L"rle", 21},   {L"nkk", 21},   {L"tiffu", 22},     {L"tiu", 22},   {L"tiff3", 23},
    {L"ti3", 23},   {L"tiff6", 27}, {L"ti6", 27},       {L"tiled", 27}, {L"jd4", 28},
    {L"c4", 32},    {L"b4", 33},    {L"RNL", 3},        {L"G4", 5},     {L"CG4", 6},
    {L"CAL", 6},    {L"CALSG4", 6}, {L"RLC", 7},        {L"PS", 9},     {L"POSTSCRIPT", 9},
    {L"TIF", 10},   {L"TIFF", 10},  {L"CRF", 12},       {L"CCRF", 12},  {L"RTL", 8},
    {L"HPG", 29},   {L"HPGL", 29},  {L"NVJ", 19},       {L"JDL", 11},   {L"VBF", 16},
    {L"OPT", 15},   {L"OPTI", 15},  {L"AIM", 17},       {L"AIMS", 17},  {L"OCE", 18},
    {L"PCL", 14},   {L"PCX", 20},   {L"RLE", 21},       {L"NKK", 21},   {L"TIFFU", 22},
    {L"TIU", 22},   {L"TIFF3", 23}, {L"TI3", 23},       {L"TIFF6", 27}, {L"TI6", 27},
    {L"TILED", 27}, {L"JD4", 28},   {L"C4", 32},        {L"B4", 33},    {nullptr, -1},
};
static_assert(std::size(g_kwOutputFormats) == 74 + 1);
const KeywordEntry g_kwSheetSizes[] = {
    {L"A", 0},  {L"B", 1},  {L"C", 2},  {L"D", 3},  {L"E", 4},  {L"A4", 5}, {L"A3", 6},
    {L"A2", 7}, {L"A1", 8}, {L"A0", 9}, {L"a", 0},  {L"b", 1},  {L"c", 2},  {L"d", 3},
    {L"e", 4},  {L"a4", 5}, {L"a3", 6}, {L"a2", 7}, {L"a1", 8}, {L"a0", 9}, {nullptr, -1},
};
static_assert(std::size(g_kwSheetSizes) == 20 + 1);
// Unlike the other fixed tables the end row holds 0, so text that matches nothing reads as no
// rotation and cannot be told from "0".
const KeywordEntry g_kwRotations[] = {
    {L"0", 0}, {L"90", 1}, {L"180", 2}, {L"270", 3}, {nullptr, 0},
};
static_assert(std::size(g_kwRotations) == 4 + 1);

/* ---- tables named by main prompts ---- */

namespace {

// prompt is an index into the main prompt table, or negative for the fixed name. Row order carries
// over to the keyword table, so it decides which name KeywordName finds first.
struct KwRow {
    int16_t prompt;
    int32_t value;
};

// Each value has two rows, hence two accepted names. KeywordName returns the earlier one: value 1
// is named by prompt 241, not 242.
const KwRow kColors[] = {
    {243, 0}, {244, 0}, {245, 5}, {246, 5}, {247, 3}, {248, 3}, {249, 4}, {250, 4},
    {241, 1}, {242, 1}, {251, 6}, {252, 6}, {253, 2}, {254, 2}, {255, 7}, {256, 7},
};
const KwRow kSpeckleOptions[] = {
    {152, 0},
    {153, 0},
    {150, 1},
    {151, 1},
};
const KwRow kFlipOptions[] = {
    {155, 1},
    {156, 1},
    {157, 2},
    {158, 2},
};
// The second line repeats the values of the first with other prompts, so each mode has two names.
const KwRow kSnapModes[] = {
    {556, 0}, {557, 1}, {558, 512}, {559, 32}, {505, 2048},
    {560, 0}, {561, 1}, {562, 512}, {563, 32}, {506, 2048},
};
// Prompt 560 means 1 here but 0 in kSnapModes and kConvertChoiceB; a value makes sense only
// together with the table it came from.
const KwRow kConvertChoiceA[] = {
    {554, 0},
    {560, 1},
    {555, 2},
};
const KwRow kArrayTypes[] = {
    {586, 0},
    {587, 1},
};
const KwRow kCutOptions[] = {
    {147, 1},
    {148, 1},
    {145, 0},
    {146, 0},
};
const KwRow kFileOrBuffer[] = {
    {637, 0},
    {638, 0},
    {635, 1},
    {636, 1},
};
const KwRow kPasteOptions[] = {
    {181, 0},
    {182, 1},
    {183, 2},
};
// Values run from 0 to 32 in row order, so here a value equals its row index; a row put in the
// middle would break that.
const KwRow kEntityKinds[] = {
    {184, 0},   {185, 1},   {186, 2},   {187, 3},   {188, 4},   {189, 5},   {190, 6},
    {191, 7},   {192, 8},   {193, 9},   {194, 10},  {195, 11},  {196, 12},  {197, 13},
    {198, 14},  {623, 15},  {624, 16},  {688, 17},  {689, 18},  {693, 19},  {694, 20},
    {744, 21},  {759, 22},  {804, 23},  {847, 24},  {848, 25},  {1071, 26}, {1072, 27},
    {1132, 28}, {1133, 29}, {1142, 30}, {1143, 31}, {1144, 32},
};
// Rows 531, 532 and 533 are second names for the values 1, 13 and 16. No row uses 19, which is the
// value this table returns for unmatched text.
const KwRow kSelectionOptions[] = {
    {199, 0},  {200, 1},   {201, 2},   {202, 3},   {203, 4},   {204, 5},   {205, 6},   {206, 7},
    {207, 8},  {208, 9},   {495, 10},  {510, 11},  {511, 14},  {512, 12},  {513, 13},  {514, 15},
    {515, 16}, {531, 1},   {532, 13},  {533, 16},  {504, 17},  {564, 18},  {610, 22},  {611, 23},
    {615, 24}, {1051, 25}, {1063, 26}, {1149, 27}, {1185, 28}, {1186, 29}, {1187, 30},
};
const KwRow kUnusedChoice[] = {
    {229, 1},
    {230, 1},
    {231, 2},
    {232, 2},
};
const KwRow kOutputChoice1[] = {
    {233, 0},
    {234, 0},
    {235, 1},
    {236, 1},
};
// Counts from 1, whereas kOutputChoice1 counts from 0.
const KwRow kOutputChoice2[] = {
    {237, 1},
    {238, 1},
    {239, 2},
    {240, 2},
};
// Values 52 and 60 have no row, so from 53 on a key's value is no longer its row index. The 82
// rows reach up to 83; code that indexes by value must allow for 84 slots.
const KwRow kConfigKeys[] = {
    {209, 0},   {210, 1},   {211, 2},  {212, 3},   {213, 4},   {214, 5},   {215, 6},   {216, 7},
    {217, 8},   {218, 9},   {219, 10}, {221, 11},  {222, 12},  {225, 13},  {220, 14},  {227, 15},
    {228, 16},  {223, 17},  {224, 18}, {226, 19},  {443, 20},  {444, 21},  {445, 22},  {491, 23},
    {483, 24},  {484, 25},  {485, 26}, {486, 27},  {487, 28},  {488, 29},  {489, 30},  {497, 31},
    {639, 32},  {640, 33},  {641, 34}, {642, 35},  {643, 36},  {644, 37},  {645, 38},  {646, 39},
    {695, 40},  {692, 41},  {666, 42}, {680, 43},  {685, 44},  {608, 45},  {750, 46},  {798, 47},
    {797, 48},  {796, 49},  {795, 50}, {794, 51},  {802, 53},  {855, 54},  {856, 55},  {857, 56},
    {860, 57},  {865, 58},  {-1, 59},  {907, 61},  {908, 62},  {914, 63},  {917, 64},  {918, 65},
    {919, 66},  {920, 67},  {921, 68}, {922, 69},  {926, 70},  {927, 71},  {928, 72},  {1000, 73},
    {1001, 74}, {1002, 75}, {969, 76}, {1021, 77}, {1025, 78}, {1052, 79}, {1161, 80}, {1162, 81},
    {1176, 82}, {1218, 83},
};
const KwRow kYesNo[] = {
    {135, 1},
    {136, 1},
    {137, 0},
    {138, 0},
};
// Prompt 731 is 4 in this and the other exit tables, however many choices stand before it, so
// callers can test for one value.
const KwRow kExitChoice2[] = {
    {397, 0},
    {731, 4},
};
const KwRow kExitChoice3[] = {
    {397, 0},
    {398, 1},
    {731, 4},
};
const KwRow kExitChoice4[] = {
    {397, 0},
    {398, 1},
    {399, 2},
    {731, 4},
};
const KwRow kConvertChoiceB[] = {
    {560, 0},
    {398, 1},
};
const KwRow kConvertChoiceC[] = {
    {647, 0},
    {648, 1},
};
const KwRow kConvertChoiceD[] = {
    {726, 0},
    {744, 1},
};
const KwRow kExitOnly[] = {
    {731, 4},
};
const KwRow kExitOnly2[] = {
    {731, 4},
};

// Calls visit(table, rows, endValue) for every prompt-named table of t with its rows.
template <class Visit> void forEachPromptTable(PromptKeywordTables& t, Visit visit) {
    // LoadedKeywordTables and SetKeywordNames both walk this list, which keeps values and names
    // paired. A table left out would stay zeroed: its first row would have a null name and value
    // 0, so each look-up in it would give 0.
    visit(t.colors, kColors, -1);
    visit(t.speckleOptions, kSpeckleOptions, -1);
    visit(t.flipOptions, kFlipOptions, -1);
    visit(t.snapModes, kSnapModes, -1);
    visit(t.convertChoiceA, kConvertChoiceA, -1);
    visit(t.arrayTypes, kArrayTypes, -1);
    visit(t.cutOptions, kCutOptions, -1);
    visit(t.fileOrBuffer, kFileOrBuffer, -1);
    visit(t.pasteOptions, kPasteOptions, -1);
    visit(t.entityKinds, kEntityKinds, -1);
    // The one end value that is not -1: unmatched text gives 19 here, so a caller testing for -1
    // would miss it.
    visit(t.selectionOptions, kSelectionOptions, 19);
    visit(t.unusedChoice, kUnusedChoice, -1);
    visit(t.outputChoice1, kOutputChoice1, -1);
    visit(t.outputChoice2, kOutputChoice2, -1);
    visit(t.configKeys, kConfigKeys, -1);
    visit(t.yesNo, kYesNo, -1);
    visit(t.exitChoice2, kExitChoice2, -1);
    visit(t.exitChoice3, kExitChoice3, -1);
    visit(t.exitChoice4, kExitChoice4, -1);
    visit(t.convertChoiceB, kConvertChoiceB, -1);
    visit(t.convertChoiceC, kConvertChoiceC, -1);
    visit(t.convertChoiceD, kConvertChoiceD, -1);
    visit(t.exitOnly, kExitOnly, -1);
    visit(t.exitOnly2, kExitOnly2, -1);
}

} // namespace

// Fills in values only. Until SetKeywordNames runs, the first row's null name already ends a
// look-up, which then returns that row's value and not the end value: 1 for cutOptions, for
// example. Names must therefore be set before any look-up.
PromptKeywordTables LoadedKeywordTables() {
    PromptKeywordTables t{};
    forEachPromptTable(t, []<size_t N, size_t M>(KeywordEntry(&table)[N], const KwRow(&rows)[M],
                                                 int32_t endValue) {
        // Both sizes are deduced from the arrays, so a row added to kColors (16 rows, table of 17)
        // without enlarging the table stops the build.
        static_assert(N == M + 1, "a table holds its rows and the end row");
        for (size_t i = 0; i < M; ++i)
            table[i] = {nullptr, rows[i].value};
        // The null name stops the loops of FindKeyword and KeywordName; the value beside it is
        // what FindKeyword returns for no match.
        table[M] = {nullptr, endValue};
    });
    return t;
}

// GetPrompt must already be able to serve the main texts, so loadTable stores the new table in the
// frame before calling this. Only pointers are kept, which is why it has to run again whenever the
// main table is replaced.
void SetKeywordNames() {
    // The end value is ignored and the end row is not touched, so its name stays null and its
    // value stays as loaded.
    forEachPromptTable(frame().keywords, []<size_t N, size_t M>(KeywordEntry(&table)[N],
                                                                const KwRow(&rows)[M], int32_t) {
        // The sign is tested first, so a negative number never reaches GetPrompt.
        for (size_t i = 0; i < M; ++i)
            table[i].name = rows[i].prompt < 0 ? L"Obsolete" : GetPrompt(rows[i].prompt);
    });
}

// Exact, case-sensitive search; the first equal name wins. With g_kwReadFormats "tiff" gives 10
// and "Tiff" gives -1. The table itself must not be null and must have an end row.
int FindKeyword(const KeywordEntry* table, const wchar_t* text) {
    const KeywordEntry* row = table;
    for (; row->name; ++row) {
        // Null text matches no row but still walks to the end row, a way to ask for the table's
        // no-match value that FindKeywordUpper uses.
        if (text && wcscmp(row->name, text) == 0) return row->value;
    }
    // row now stands on the end row, so the no-match answer is the table's own: 0 for
    // g_kwRotations, -1 for g_kwSheetSizes.
    return row->value;
}

// Only the text is raised, not the table's names, so it finds just the names stored in upper case:
// "Tif" becomes "TIF" and gives 10 in g_kwReadFormats, but a name stored only in lower case can
// never match.
int FindKeywordUpper(const KeywordEntry* table, const wchar_t* text) {
    wchar_t upper[1024];
    // Must come before the loop, which reads text[0].
    if (!text) return FindKeyword(table, text);
    size_t n = 0;
    // Stops one short of the buffer to leave room for the terminator, so up to 1023 characters
    // fit.
    for (; text[n] && n + 1 < std::size(upper); ++n)
        upper[n] = (wchar_t)towupper(text[n]);
    // A character is left over only when the buffer ran full, that is from 1024 characters on.
    // Without this test the cut-off beginning would be compared as if it were the whole text.
    if (text[n]) {
        // Longer than any keyword: it can only fall through to the end row.
        return FindKeyword(table, nullptr);
    }
    upper[n] = 0;
    return FindKeyword(table, upper);
}

// The reverse of FindKeyword; where names share a value the first row wins, so 10 in
// g_kwReadFormats gives "tif" and never "TIFF". The end row is not compared, so -1 gives null
// there, as does any unlisted value.
const wchar_t* KeywordName(const KeywordEntry* table, int value) {
    const KeywordEntry* row = table;
    for (; row->name; ++row) {
        if (row->value == value) return row->name;
    }
    return nullptr;
}
