/*
 * truetext.cpp - RasterizeTrueTypeText: the first choice of the text path.  A TEXT whose style
 * carries a TrueType font description, or names a TrueType font file, goes to the font engine;
 * every other outcome answers 2 so that the caller strokes the text with the style's SHX fonts.
 *
 * Drawings of other writers name the font file alone ("arial.ttf") and no typeface.  Such a
 * file found beside the drawing or on the support path is added to the font engine as a
 * private font and drawn with its own family; a file the system lacks is asked for by the
 * typeface it is known by, which the font engine maps to an installed equal.
 */
#include "rasterize/entities.h"
#include "rasterize/shxtext.h"
#include "rasterize/truetype.h"

#include "frame/prompts.h"
#include "rasterize/promptids.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "zced.h"
#include "zelgdi.h"

#include <cwchar>
#include <cwctype>
#include <map>
#include <string>

namespace {

// The platform's common TrueType files by the typeface and style they hold.
struct KnownFontFile {
    const wchar_t* file;
    const wchar_t* typeface;
    bool bold, italic;
};
constexpr KnownFontFile kKnownFontFiles[] = {
    {L"arial.ttf", L"Arial", false, false},
    {L"arialbd.ttf", L"Arial", true, false},
    {L"ariali.ttf", L"Arial", false, true},
    {L"arialbi.ttf", L"Arial", true, true},
    {L"arialn.ttf", L"Arial Narrow", false, false},
    {L"times.ttf", L"Times New Roman", false, false},
    {L"timesbd.ttf", L"Times New Roman", true, false},
    {L"timesi.ttf", L"Times New Roman", false, true},
    {L"timesbi.ttf", L"Times New Roman", true, true},
    {L"cour.ttf", L"Courier New", false, false},
    {L"courbd.ttf", L"Courier New", true, false},
    {L"couri.ttf", L"Courier New", false, true},
    {L"courbi.ttf", L"Courier New", true, true},
};
static_assert(sizeof kKnownFontFiles / sizeof kKnownFontFiles[0] == 13);

// A typeface and style for the font engine.
struct FontChoice {
    std::wstring typeface;
    bool bold = false, italic = false;
};

// The file part of a name that may carry a folder of either platform, lower-cased.
std::wstring lowerFilePart(const wchar_t* name) {
    const wchar_t* part = name;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'/' || *p == L'\\') part = p + 1;
    std::wstring lower(part);
    for (wchar_t& c : lower)
        c = (wchar_t)std::towlower(c);
    return lower;
}

bool isTrueTypeFile(const std::wstring& file) {
    for (const wchar_t* ext : {L".ttf", L".ttc", L".otf"}) {
        const size_t n = std::wcslen(ext);
        if (file.size() > n && file.compare(file.size() - n, n, ext) == 0) return true;
    }
    return false;
}

// The family of a font file found on the search path, added to the engine as a private font
// once per path; empty when the file is not found or holds no face.
std::wstring privateFamily(const std::wstring& file) {
    wchar_t found[1024];
    if (zcedFindFile(file.c_str(), found, 1024) != RTNORM) return L"";
    static std::map<std::wstring, std::wstring> families; // by path, for the process's life
    auto known = families.find(found);
    if (known != families.end()) return known->second;
    std::wstring family;
    uint32_t size = 0;
    if (AddFontResourceExW(found, FR_PRIVATE, nullptr) > 0 &&
        GetFontResourceInfoW(found, &size, nullptr, 1) && size >= sizeof(wchar_t)) {
        std::wstring name(size / sizeof(wchar_t), L'\0');
        if (GetFontResourceInfoW(found, &size, name.data(), 1)) family = name.c_str();
    }
    families.emplace(found, family);
    return family;
}

// The font for a style that names the TrueType file fileName and no typeface; false when the
// name is no TrueType file.  An unknown file the system lacks is asked for by its name.
bool fontOfFile(const wchar_t* fileName, FontChoice* choice) {
    const std::wstring file = lowerFilePart(fileName);
    if (!isTrueTypeFile(file)) return false;
    choice->typeface = privateFamily(file);
    if (!choice->typeface.empty()) return true;
    for (const KnownFontFile& known : kKnownFontFiles)
        if (file == known.file) {
            *choice = {known.typeface, known.bold, known.italic};
            return true;
        }
    choice->typeface = file.substr(0, file.rfind(L'.'));
    return true;
}

// The style record of the TEXT, opened for read; null after prompt 746 when it cannot be,
// and null silently when the text has none.
ZcDbTextStyleTableRecord* openTextStyle(const ZcDbText* text) {
    ZcDbTextStyleTableRecord* style = nullptr;
    // A text without a style record of its own (the drawing named one its table lacks) is no
    // open failure: the stroke path reads it as the default style.
    if (text->textStyle().isNull()) return nullptr;
    if (zcdbOpenObject(style, text->textStyle(), ZcDb::kForRead) != Zcad::eOk || !style) {
        zcutPrintf(L"%s", GetPrompt(kPromptEntityNotOpened));
        return nullptr;
    }
    return style;
}

int drawWithStyle(const ZcDbText* text, int32_t blockDepth, const XformChain* chain) {
    ZcDbTextStyleTableRecord* style = openTextStyle(text);
    if (!style) return 2;
    wchar_t* typeface = nullptr;
    bool bold = false, italic = false;
    int charSet = 0, pitchAndFamily = 0;
    int result = 2;
    FontChoice choice;
    if (style->font(typeface, bold, italic, charSet, pitchAndFamily) == Zcad::eOk && typeface &&
        *typeface)
        choice = {typeface, bold, italic};
    else if (!fontOfFile(style->fileName(), &choice))
        choice.typeface.clear();
    if (!choice.typeface.empty()) {
        const TrueTypeTextDesc desc{text,
                                    style,
                                    choice.typeface.c_str(),
                                    uint8_t(choice.bold),
                                    uint8_t(choice.italic),
                                    charSet,
                                    pitchAndFamily};
        if (DrawTrueTypeText(&desc, blockDepth != 0, chain) != 0) result = 0;
    }
    delete[] typeface;
    style->close();
    return result;
}

} // namespace

int RasterizeTrueTypeText(const zds_name entity, int32_t blockDepth, const XformChain* chain) {
    int32_t code = 0;
    ZcDbEntity* opened = OpenEntityWithClassCode(entity, &code);
    if (!opened) return 2;
    int result = 2;
    if (code == ENTITY_CLASS_TEXT)
        result = drawWithStyle(static_cast<ZcDbText*>(opened), blockDepth, chain);
    opened->close();
    return result;
}
