// textinternal.h - what the files of the plug-in's text recognition share.
#ifndef ZELRAST_TEXTRECOG_TEXTINTERNAL_H
#define ZELRAST_TEXTRECOG_TEXTINTERNAL_H

#include "frame/prompts.h"
#include "textrecog/textprompts.h"
#include "textrecog/textrecog.h"
#include "textrecog/textverify.h"
#include "zwwin.h"

#include <cstddef>
#include <string>

// The UTF-16 texts of the settings record and the plug-in's wide texts (UTF-32 here).
std::u16string TextToU16(const wchar_t* text);
std::wstring TextFromU16(const char16_t* text);
// A recognition file named without a folder, as the host's support path finds it (the
// data the build ships lies there); a name with a folder, or one not found, as it stands.
std::wstring TextSupportPath(const wchar_t* name);
// Copies at most chars - 1 characters and the zero; a null text gives an empty one.
void CopyWideBounded(wchar_t* to, size_t chars, const wchar_t* from);
// Releases an array of strings made by the process heap's allocate function (null is fine).
void ReleaseU16List(char16_t** list, int32_t count);

#endif
