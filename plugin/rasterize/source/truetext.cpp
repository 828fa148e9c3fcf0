/*
 * truetext.cpp - RasterizeTrueTypeText: the first choice of the text path.  A TEXT whose style
 * carries a TrueType font description goes to the font engine; every other outcome answers 2
 * so that the caller strokes the text with the style's SHX fonts.
 */
#include "rasterize/entities.h"
#include "rasterize/shxtext.h"
#include "rasterize/truetype.h"

#include "frame/prompts.h"
#include "rasterize/promptids.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "zced.h"

namespace {

// The style record of the TEXT, opened for read; null after prompt 746 when it cannot be.
ZcDbTextStyleTableRecord* openTextStyle(const ZcDbText* text) {
    ZcDbTextStyleTableRecord* style = nullptr;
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
    if (style->font(typeface, bold, italic, charSet, pitchAndFamily) == Zcad::eOk && typeface &&
        *typeface) {
        const TrueTypeTextDesc desc{
            text, style, typeface, uint8_t(bold), uint8_t(italic), charSet, pitchAndFamily};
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
