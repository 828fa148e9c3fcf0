/*
 * textsettings.cpp - the recognition settings of the plug-in: the state record, the
 * configuration's text keys, the exchange with the text settings library and the purge of the
 * active ICR list.
 *
 *   textRecog(), SetTextNameList, AddTextAmbiguous, AddIcrFile, AddDictionaryFile,
 *   TakeTextConfiguration, ExchangeTextSettings, PurgeActiveIcrList
 *
 * The exchange fills the shared record from the current image record (lengths in
 * millimetres when the image's units are millimetres), hands it to the library with the
 * process heap's allocate and release functions, and copies everything back whatever the
 * answer.  Every string and array the record points at is the plug-in's to release after the
 * call: the library replaces what it changes and releases the old ones itself.
 */
#include "textinternal.h"

#include "frame/config.h"
#include "frame/imagerecord.h"
#include "frame/promptids.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "frame/framestate.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {
TextRecogState s_state;
} // namespace
TextRecogState& textRecog() {
    return s_state;
}

/* ---- wide and UTF-16 texts ---- */

std::u16string TextToU16(const wchar_t* text) {
    std::u16string out;
    for (; text && *text; text++) {
        auto u = static_cast<uint32_t>(*text);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            u -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (u >> 10));
            out += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
        } else {
            out += static_cast<char16_t>(u);
        }
    }
    return out;
}

std::wstring TextFromU16(const char16_t* text) {
    std::wstring out;
    for (const char16_t* p = text; p && *p; p++) {
        uint32_t u = *p;
        if (u >= 0xD800 && u < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00);
            p++;
        }
        out += static_cast<wchar_t>(u);
    }
    return out;
}

std::wstring TextSupportPath(const wchar_t* name) {
    wchar_t path[1024];
    return SupportFileNamed(name, path, static_cast<int>(std::size(path)));
}

void CopyWideBounded(wchar_t* to, size_t chars, const wchar_t* from) {
    size_t n = from ? std::wcslen(from) : 0;
    if (n >= chars) n = chars - 1;
    if (n) std::wmemcpy(to, from, n);
    to[n] = 0;
}

namespace {

/* ---- the heap functions handed to the library ---- */

void* textAllocate(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    return memCalloc(count * size);
}

void textRelease(void* block) {
    memFree(block);
}

// A UTF-16 copy from the process heap; null when memory runs out.
char16_t* newU16(const wchar_t* text) {
    std::u16string u = TextToU16(text);
    auto* p = static_cast<char16_t*>(textAllocate(u.size() + 1, sizeof(char16_t)));
    if (p) std::memcpy(p, u.data(), u.size() * sizeof(char16_t));
    return p;
}

// An array of UTF-16 copies; null for none or when memory runs out (then *ok is false and
// nothing stays allocated).
char16_t** newU16List(const std::vector<std::wstring>& names, bool* ok) {
    if (names.empty()) return nullptr;
    auto** list = static_cast<char16_t**>(textAllocate(names.size(), sizeof(char16_t*)));
    for (size_t i = 0; list && i < names.size(); i++)
        if (!(list[i] = newU16(names[i].c_str()))) {
            ReleaseU16List(list, static_cast<int32_t>(i));
            list = nullptr;
        }
    if (!list) *ok = false;
    return list;
}

// The names of a returned array, then the array and its strings released.
std::vector<std::wstring> takeU16List(char16_t**& list, int32_t count) {
    std::vector<std::wstring> names;
    for (int32_t i = 0; list && i < count; i++)
        names.push_back(TextFromU16(list[i]));
    ReleaseU16List(list, count);
    list = nullptr;
    return names;
}

IcrFileEntry makeEntry(const std::wstring& name, int16_t flags) {
    IcrFileEntry e{};
    CopyWideBounded(e.name, TEXT_NAME_CHARS, name.c_str());
    CopyWideBounded(e.shortName, std::size(e.shortName), name.c_str());
    e.flags = flags;
    e.fileID = -1;
    return e;
}

IcrFileEntry* findEntry(std::vector<IcrFileEntry>& list, const wchar_t* name) {
    for (IcrFileEntry& e : list)
        if (std::wcscmp(e.name, name) == 0) return &e;
    return nullptr;
}

// An empty file in place of a trainable file that does not exist yet, so that it can be
// opened and later written.
void createEmptyFile(const wchar_t* name) {
    if (FileExists(name)) return;
    char path[1024];
    if (!WideToAnsi(name, path, sizeof path)[0]) return;
    if (FILE* f = std::fopen(path, "wb")) std::fclose(f);
}

double unitFactor(const ImageRecord* record) {
    return record->units == 2 ? 25.4 : 1.0;
}

/* ---- the exchange, step by step ---- */

// The record from the image record and the state; false when memory ran out (whatever was
// made is in the record, to be released with it).
bool fillRecord(const TextRecogState& t, TextRecogSettings& s, const ImageRecord* rec) {
    double f = unitFactor(rec);
    bool ok = true;
    s.minCharSize = rec->textMinCharSize * f;
    s.maxCharSize = rec->textMaxCharSize * f;
    s.spaceSize = rec->textSpaceSize;
    s.maxSpaces = rec->textMaxSpaces;
    s.charAlignment = rec->textCharAlignment;
    s.recogThreshold = rec->textRecogThreshold;
    s.touchingSplit = rec->textTouchingChars;
    s.highSimilarity = rec->textWordHighSimilarity;
    s.lowSimilarity = rec->textWordLowSimilarity;
    s.wordCheckOff = rec->textSkipWordCheck;
    ok = (s.costFile = newU16(rec->textWordFile)) && ok;
    s.heightCount = 0;
    s.heights = static_cast<double*>(textAllocate(8, sizeof(double)));
    ok = s.heights && ok;
    for (int i = 0; s.heights && i < 8; i++)
        if (rec->textHeights[i] > 0) s.heights[s.heightCount++] = rec->textHeights[i] * f;
    std::vector<std::wstring> groups;
    for (const auto& slot : t.ambiguous)
        if (slot[0]) groups.emplace_back(slot);
    s.ambiguous = newU16List(groups, &ok);
    s.ambiguousCount = s.ambiguous ? static_cast<int32_t>(groups.size()) : 0;
    s.dictNames = newU16List(t.dictionaries, &ok);
    s.dictCount = s.dictNames ? static_cast<int32_t>(t.dictionaries.size()) : 0;
    s.trainingDictIndex = t.trainingDictIndex;
    s.keepRaster = t.deleteRaster ? 0 : 1;
    return ok;
}

// The active list's names, and the position of the trainable file.
bool fillIcrNames(const TextRecogState& t, TextRecogSettings& s) {
    std::vector<std::wstring> names;
    s.trainableIndex = -1;
    for (const IcrFileEntry& e : t.activeIcr) {
        if (e.flags & ICR_ENTRY_TRAINABLE) s.trainableIndex = static_cast<int32_t>(names.size());
        names.emplace_back(e.name);
    }
    bool ok = true;
    s.icrNames = newU16List(names, &ok);
    s.icrCount = s.icrNames ? static_cast<int32_t>(names.size()) : 0;
    return ok;
}

void fillOrientations(TextRecogState& t, TextRecogSettings& s) {
    std::vector<int16_t>& list = t.orientations;
    if (list.empty()) list.push_back(0);
    std::memset(s.orientations, 0, sizeof s.orientations);
    s.smallestOrientation = 0;
    bool first = true;
    for (int16_t d : list)
        if (d >= 0 && d < 360) {
            s.orientations[d] = 1;
            if (first) s.smallestOrientation = d;
            first = false;
        }
}

// The answered values into the image record and the state.
void copyBack(TextRecogState& t, const TextRecogSettings& s, ImageRecord* rec,
              int32_t* saveDictionaryNow) {
    double f = unitFactor(rec);
    rec->textRecogThreshold = s.recogThreshold;
    rec->textSpaceSize = s.spaceSize;
    rec->textCharAlignment = s.charAlignment;
    rec->textMaxSpaces = s.maxSpaces;
    rec->textMinCharSize = s.minCharSize / f;
    rec->textMaxCharSize = s.maxCharSize / f;
    for (double& h : rec->textHeights)
        h = 0;
    for (int32_t i = 0; s.heights && i < s.heightCount && i < 8; i++)
        rec->textHeights[i] = s.heights[i] / f;
    std::memset(t.ambiguous, 0, sizeof t.ambiguous);
    for (int32_t i = 0; s.ambiguous && i < s.ambiguousCount && i < TEXT_AMBIGUOUS_SLOTS; i++)
        CopyWideBounded(t.ambiguous[i], TEXT_AMBIGUOUS_CHARS + 1,
                        TextFromU16(s.ambiguous[i]).c_str());
    t.deleteRaster = s.keepRaster ? 0 : 1;
    rec->textTouchingChars = s.touchingSplit;
    rec->textWordHighSimilarity = s.highSimilarity;
    rec->textWordLowSimilarity = s.lowSimilarity;
    rec->textSkipWordCheck = s.wordCheckOff;
    CopyWideBounded(rec->textWordFile, std::size(rec->textWordFile),
                    TextFromU16(s.costFile).c_str());
    t.trainingDictIndex = s.trainingDictIndex;
    if (saveDictionaryNow) *saveDictionaryNow = s.saveDictionaryNow;
}

// The active list against the library's names (see textrecog.h).
void reconcileIcrList(TextRecogState& t, TextRecogSettings& s) {
    std::vector<IcrFileEntry>& list = t.activeIcr;
    for (IcrFileEntry& e : list) {
        if (s.saveTrainableNow && (e.flags & ICR_ENTRY_TRAINABLE)) e.flags |= ICR_ENTRY_SAVE;
        e.flags |= ICR_ENTRY_CLOSE;
    }
    int32_t trainable = s.trainableIndex;
    std::vector<std::wstring> names = takeU16List(s.icrNames, s.icrCount);
    s.icrCount = 0;
    for (std::wstring& name : names)
        name = TextSupportPath(name.c_str());
    for (size_t i = 0; i < names.size(); i++) {
        bool isTrainable = static_cast<int32_t>(i) == trainable;
        IcrFileEntry wanted = makeEntry(names[i], isTrainable ? ICR_ENTRY_OPEN | ICR_ENTRY_TRAINABLE
                                                              : ICR_ENTRY_OPEN);
        if (IcrFileEntry* e = findEntry(list, wanted.name)) {
            e->flags &= ~ICR_ENTRY_CLOSE;
            if (isTrainable)
                e->flags |= ICR_ENTRY_TRAINABLE;
            else
                e->flags &= ~ICR_ENTRY_TRAINABLE;
            continue;
        }
        if (isTrainable) createEmptyFile(wanted.name);
        list.push_back(wanted);
    }
}

void rebuildOrientations(TextRecogState& t, const TextRecogSettings& s) {
    std::vector<int16_t>& list = t.orientations;
    list.clear();
    for (int d = 0; d < 360; d++)
        if (s.orientations[d]) list.push_back(static_cast<int16_t>(d));
}

// Whatever the record still points at, released; the pointers cleared.
void releaseRecord(TextRecogSettings& s) {
    ReleaseU16List(s.icrNames, s.icrCount);
    ReleaseU16List(s.dictNames, s.dictCount);
    ReleaseU16List(s.ambiguous, s.ambiguousCount);
    textRelease(s.costFile);
    textRelease(s.heights);
    s.icrNames = s.dictNames = s.ambiguous = nullptr;
    s.costFile = nullptr;
    s.heights = nullptr;
    s.icrCount = s.dictCount = s.ambiguousCount = s.heightCount = 0;
}

} // namespace

void ReleaseU16List(char16_t** list, int32_t count) {
    for (int32_t i = 0; list && i < count; i++)
        textRelease(list[i]);
    textRelease(list);
}

/* ---- the configuration's text keys ---- */

void SetTextNameList(wchar_t**) {}

void AddTextAmbiguous(const wchar_t* group) {
    TextRecogState& t = textRecog();
    if (!group) return;
    t.ambiguousMade = true;
    wchar_t wanted[TEXT_AMBIGUOUS_CHARS + 1];
    CopyWideBounded(wanted, std::size(wanted), group);
    for (auto& slot : t.ambiguous)
        if (slot[0] && std::wcsncmp(slot, wanted, TEXT_AMBIGUOUS_CHARS) == 0) return;
    for (auto& slot : t.ambiguous)
        if (!slot[0]) {
            std::wmemcpy(slot, wanted, std::size(wanted));
            return;
        }
}

void AddIcrFile(const wchar_t* name) {
    std::wstring path = TextSupportPath(name);
    if (!name || !IsFileReadable(path.c_str())) {
        ReportRasterEditError(kPromptOutOfMemory);
        return;
    }
    IcrFileEntry e = makeEntry(path, ICR_ENTRY_OPEN);
    if (findEntry(textRecog().configuredIcr, e.name)) return;
    textRecog().configuredIcr.push_back(e);
}

void AddDictionaryFile(const wchar_t* name) {
    if (name) textRecog().dictionaries.push_back(TextSupportPath(name));
}

void TakeTextConfiguration(const TextConfiguration& config) {
    if (!config.names.empty()) {
        std::vector<wchar_t*> names;
        for (const std::wstring& name : config.names)
            names.push_back(const_cast<wchar_t*>(name.c_str()));
        names.push_back(nullptr);
        SetTextNameList(names.data());
    }
    for (const std::wstring& group : config.ambiguousGroups)
        AddTextAmbiguous(group.c_str());
    for (const std::wstring& file : config.icrFiles)
        AddIcrFile(file.c_str());
    for (const std::wstring& file : config.dictionaryFiles)
        AddDictionaryFile(file.c_str());
}

/* ---- the exchange ---- */

int ExchangeTextSettings(TextRecogState& t, ImageRecord& image, int32_t* saveDictionaryNow) {
    TextRecogSettings& s = t.settings;
    ImageRecord* rec = &image;
    if (saveDictionaryNow) *saveDictionaryNow = 0;
    bool ok = fillRecord(t, s, rec);
    if (!t.configuredIcr.empty() && !t.configuredTakenOver) {
        t.activeIcr = std::move(t.configuredIcr);
        t.configuredIcr.clear();
        t.configuredTakenOver = true;
    }
    ok = fillIcrNames(t, s) && ok;
    fillOrientations(t, s);
    if (!ok) {
        // Nothing is shown on a record with holes; the lists stay as they were.
        releaseRecord(s);
        ReportRasterEditError(kPromptOutOfMemory);
        return 0;
    }
    int result = RunecvTextSettings(&s, PluginTextId, textAllocate, textRelease);
    copyBack(t, s, rec, saveDictionaryNow);
    t.dictionaries = takeU16List(s.dictNames, s.dictCount);
    s.dictCount = 0;
    for (std::wstring& name : t.dictionaries)
        name = TextSupportPath(name.c_str());
    reconcileIcrList(t, s);
    rebuildOrientations(t, s);
    releaseRecord(s);
    return result;
}

void PurgeActiveIcrList(TextRecogState& t) {
    std::vector<IcrFileEntry>& list = t.activeIcr;
    std::vector<IcrFileEntry> kept;
    for (const IcrFileEntry& e : list) {
        int prompt = (e.flags & ICR_ENTRY_BAD) ? kDlgPromptIcrUnreadable
                     : (e.flags & (ICR_ENTRY_SHORT | ICR_ENTRY_BAD_HEADER)) ? kDlgPromptIcrDamaged
                                                                            : 0;
        if (prompt) {
            wchar_t text[512];
            zwSnwprintf(text, std::size(text), GetDlgPrompt(prompt), e.name);
            ShowWarningBox(text);
        }
        if (!(e.flags & (ICR_ENTRY_CLOSE | ICR_ENTRY_BAD | ICR_ENTRY_SHORT | ICR_ENTRY_BAD_HEADER)))
            kept.push_back(e);
    }
    list = std::move(kept);
}
