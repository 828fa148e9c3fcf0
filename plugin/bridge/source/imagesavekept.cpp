/*
 * imagesavekept.cpp - small file services of the saving module that nothing calls yet.
 *
 *   WriteTextFile, ReactorCount, ReplacePathParts, WriteImageDefToCg4Name
 *
 * The ".cg4" copy goes through IsmWriteImageDef, so it gets the same guarantees as every
 * other write of a picture: a complete file or none.
 */
#include "imagesave.h"
#include "bridge/promptids.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/utils.h"
#include "zwsys.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

int WriteTextFile(const char* path, const char* text) {
    if (!path || !text || !text[0]) return 0;
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    size_t length = std::strlen(text);
    bool written = std::fwrite(text, 1, length, file) == length;
    return std::fclose(file) == 0 && written ? 1 : 0;
}

int32_t ReactorCount(const ZcDbObject* object) {
    const ZcDbObjectIdArray* reactors = object ? object->reactors() : nullptr;
    return reactors ? static_cast<int32_t>(reactors->length()) : 0;
}

void ReplacePathParts(const wchar_t* path, const wchar_t* name, const wchar_t* extension,
                      wchar_t* out) {
    wchar_t drive[kRasterPathChars] = {}, folder[kRasterPathChars] = {};
    wchar_t ownName[kRasterPathChars] = {}, ownExtension[kRasterPathChars] = {};
    if (path) SplitPath(path, drive, folder, ownName, ownExtension);
    MakePath(out, drive, folder, name ? name : ownName, extension ? extension : ownExtension);
}

namespace {

// The path with its extension replaced by ".cg4"; a dot in a folder name is not an extension,
// and a name without one gets the record's default extension.
std::wstring cg4Name(const wchar_t* file) {
    std::wstring path = file;
    size_t slash = path.find_last_of(L"/\\");
    size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        return path.substr(0, dot) + L".cg4";
    return path + frame().curImage->defaultExtension;
}

} // namespace

int WriteImageDefToCg4Name(ZcDbObjectId entity, const wchar_t*) {
    ZcDbObjectId defId;
    if (!ImageDefIdOfEntity(entity, &defId) || defId.isNull()) return 0;
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, defId, ZcDb::kForRead) != Zcad::eOk) return 0;
    const wchar_t* active = def->activeFileName();
    std::wstring target = active && active[0] ? cg4Name(active) : L"";
    def->close();
    if (target.empty()) return 0; // an embedded picture has no file to write beside
    if (IsmWriteImageDef(defId, target.c_str(), 0)) return 1;
    wchar_t line[2 * kRasterPathChars];
    zwSnwprintf(line, std::size(line), GetPrompt(kPromptImageNotSaved), target.c_str());
    PromptText(line);
    return 0;
}
