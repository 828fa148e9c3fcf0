// textsettings.cpp - the recognition settings dialog of the text settings library (ordinal 1),
// answered from the script.
#include "runecv24.h"
#include "zced.h"
#include "zwdialogs.h"

#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

// Answers the settings dialog from script lines instead of a window. The caller's record is read
// into a working copy, its name lists and orientations are printed, and lines are taken until one
// is accepted or the dialog is cancelled. Each line's items go into a fresh copy of that working
// copy, so a line with a refused item leaves no trace. On OK the new strings and arrays are
// allocated first, and only then are the old ones released and the record overwritten. A call that
// passes the argument check also adds one entry to a static list, which tests read and clear.
std::vector<RunecvRecord>& records() {
    static std::vector<RunecvRecord> r;
    return r;
}

void say(const std::wstring& text) {
    zcutPrintf(L"%ls", text.c_str());
}

// Splits code points above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
// upper bits give 0xD83D and whose low ten bits give 0xDE00. Other values are narrowed to one
// unit.
std::u16string toU16(const std::wstring& w) {
    std::u16string out;
    for (wchar_t c : w) {
        auto u = static_cast<uint32_t>(c);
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

std::wstring toWide(const std::u16string& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); i++) {
        uint32_t u = s[i];
        // A high surrogate is joined only with a low one right after it, and the ++i below then
        // consumes that second unit. An unpaired surrogate passes through as it is.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00);
        out += static_cast<wchar_t>(u);
    }
    return out;
}

std::u16string readText(const char16_t* p) {
    return p ? std::u16string(p) : std::u16string();
}

// A null list reads as empty whatever its count says. A null entry becomes an empty string rather
// than being skipped, so the marked index still points at the same entry.
std::vector<std::u16string> readList(char16_t* const* list, int32_t count) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; list && i < count; i++)
        out.push_back(readText(list[i]));
    return out;
}

// The dialog's working copy of the record.
struct Edit {
    // Copied whole from the record, so it also carries the caller's old pointers and counts until
    // writeBack puts the final ones over them.
    TextRecogSettings values{}; // the scalars and the orientation bytes
    std::vector<std::u16string> icr, dict, groups;
    std::vector<double> heights;
    std::u16string cost;
    // Only what is flagged here is allocated anew and has its old block released; an unflagged
    // list keeps the caller's own pointer.
    bool icrChanged = false, dictChanged = false, groupsChanged = false;
    bool heightsChanged = false, costChanged = false;
    bool saveTrainable = false, saveDictionary = false;
};

bool number(const std::wstring& text, double* out) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    double v = std::wcstod(text.c_str(), &end);
    // The whole text must be used up, so "12x" is refused, and so are "inf", "nan" and numbers too
    // large for a double. The target is left alone on refusal.
    if (!end || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool integer(const std::wstring& text, int32_t* out) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    long v = std::wcstol(text.c_str(), &end, 10);
    // The range is checked while the value is still a long, before the cast could cut it down.
    if (!end || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

std::vector<std::wstring> splitCommas(const std::wstring& text) {
    std::vector<std::wstring> out;
    size_t start = 0;
    // Empty text gives no items at all, but an empty piece between or after commas is kept: "1,,2"
    // gives three items and "1," gives two. The number parsers then refuse the empty piece.
    while (start <= text.size() && !text.empty()) {
        size_t comma = text.find(L',', start);
        out.push_back(text.substr(start, comma - start));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return out;
}

int indexOf(const std::vector<std::u16string>& list, const std::u16string& name) {
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

// "+NAME[:train]" adds (or keeps) a name and may make it the marked one, "-NAME" removes it;
// the marked index follows the list. False when the item cannot be taken.
bool editList(std::vector<std::u16string>& list, int32_t* marked, const std::wstring& value) {
    if (value.size() < 2 || (value[0] != L'+' && value[0] != L'-')) return false;
    std::wstring name = value.substr(1);
    bool mark = false;
    // The suffix counts only when a name is left before it: "+a:train" marks "a", while "+:train"
    // adds a file called ":train".
    if (value[0] == L'+' && name.size() > 6 && name.compare(name.size() - 6, 6, L":train") == 0) {
        name.resize(name.size() - 6);
        mark = true;
    }
    std::u16string n = toU16(name);
    int at = indexOf(list, n);
    if (value[0] == L'-') {
        if (at < 0) return false;
        // Later names move down by one, so the marked index must follow: with index 2 marked,
        // removing entry 1 leaves 1 marked, and removing entry 2 leaves -1, none.
        list.erase(list.begin() + at);
        if (*marked == at)
            *marked = -1;
        else if (*marked > at)
            --*marked;
        return true;
    }
    // A name already in the list is not added twice; it keeps its place and can still be marked
    // below.
    if (at < 0) {
        list.push_back(n);
        at = static_cast<int>(list.size()) - 1;
    }
    if (mark) *marked = at;
    return true;
}

// Marks only a name already in the list, so in one script line the item that adds the file has to
// come before the one that marks it.
bool markByName(const std::vector<std::u16string>& list, int32_t* marked,
                const std::wstring& value) {
    if (value == L"none") {
        *marked = -1;
        return true;
    }
    int at = indexOf(list, toU16(value));
    if (at < 0) return false;
    *marked = at;
    return true;
}

bool setOrientations(Edit& e, const std::wstring& value) {
    // Collected apart and copied only when every degree is valid. The result replaces the whole
    // earlier set, so "orient=0,90" leaves just those two and an empty value clears all 360 bytes.
    uint8_t bytes[360] = {};
    for (const std::wstring& item : splitCommas(value)) {
        int32_t d = 0;
        if (!integer(item, &d) || d < 0 || d > 359) return false;
        bytes[d] = 1;
    }
    std::memcpy(e.values.orientations, bytes, sizeof bytes);
    return true;
}

bool setHeights(Edit& e, const std::wstring& value) {
    std::vector<double> heights;
    for (const std::wstring& item : splitCommas(value)) {
        double h = 0;
        // Zero and negative heights are refused along with text that is no number.
        if (!number(item, &h) || h <= 0) return false;
        heights.push_back(h);
    }
    if (heights.size() > RUNECV_MAX_HEIGHTS) return false;
    e.heights = heights;
    e.heightsChanged = true;
    return true;
}

bool editGroups(Edit& e, const std::wstring& value) {
    // The limit of 9 is the sign plus eight characters, counted before the conversion to UTF-16.
    if (value.size() < 2 || value.size() > 1 + RUNECV_GROUP_CHARS) return false;
    // Groups have no marked entry, so editList gets a throwaway index to work on.
    int32_t unused = -1;
    std::vector<std::u16string> groups = e.groups;
    if (!editList(groups, &unused, value) || groups.size() > RUNECV_MAX_GROUPS) return false;
    e.groups = groups;
    e.groupsChanged = true;
    return true;
}

// One "key=value" item into the working copy; false when it cannot be taken.
bool applyItem(Edit& e, const std::wstring& item) {
    size_t eq = item.find(L'=');
    if (eq == std::wstring::npos) return false;
    // The split is at the first equals sign, so a file name in the value may itself contain one.
    std::wstring key = item.substr(0, eq), value = item.substr(eq + 1);
    TextRecogSettings& v = e.values;
    struct RealKey {
        const wchar_t* key;
        double* field;
    } reals[] = {{L"min", &v.minCharSize},
                 {L"max", &v.maxCharSize},
                 {L"space", &v.spaceSize},
                 {L"align", &v.charAlignment}};
    // Once a key matches, its value alone decides the answer; a bad number is refused here and no
    // later key is tried.
    for (const RealKey& r : reals)
        if (key == r.key) return number(value, r.field);
    struct IntKey {
        const wchar_t* key;
        int32_t* field;
    } ints[] = {{L"maxspaces", &v.maxSpaces}, {L"thresh", &v.recogThreshold},
                {L"touch", &v.touchingSplit}, {L"high", &v.highSimilarity},
                {L"low", &v.lowSimilarity},   {L"wordcheckoff", &v.wordCheckOff},
                {L"keep", &v.keepRaster}};
    for (const IntKey& r : ints)
        if (key == r.key) return integer(value, r.field);
    // Only "1" is taken. The assignment in the condition sets the flag and yields true, a form the
    // other keys below use too.
    if (key == L"savetrain") return value == L"1" && (e.saveTrainable = true);
    if (key == L"savedict") return value == L"1" && (e.saveDictionary = true);
    if (key == L"orient") return setOrientations(e, value);
    if (key == L"heights") return setHeights(e, value);
    if (key == L"ambig") return editGroups(e, value);
    if (key == L"cost") {
        // An empty value is accepted and becomes an empty string, not a null pointer.
        e.cost = toU16(value);
        return e.costChanged = true;
    }
    if (key == L"icr") return editList(e.icr, &v.trainableIndex, value) && (e.icrChanged = true);
    if (key == L"icrtrain") return markByName(e.icr, &v.trainableIndex, value);
    if (key == L"dict")
        return editList(e.dict, &v.trainingDictIndex, value) && (e.dictChanged = true);
    if (key == L"dicttrain") return markByName(e.dict, &v.trainingDictIndex, value);
    return false;
}

// A new string from allocate; null when it fails.
char16_t* newText(const std::u16string& s, RunecvAllocate allocate) {
    // One unit more than the text is asked for and never written: allocate returns zero-filled
    // memory, and that zero ends the string.
    auto* p = static_cast<char16_t*>(allocate(s.size() + 1, sizeof(char16_t)));
    if (p) std::memcpy(p, s.data(), s.size() * sizeof(char16_t));
    return p;
}

// The strings go first, since the array holds the only pointers to them.
void releaseList(char16_t** list, int32_t count, RunecvRelease release) {
    for (int32_t i = 0; list && i < count; i++)
        release(list[i]);
    release(list);
}

// The list as a new array of new strings (null for an empty one); false when memory ran out
// (nothing is left allocated then).
bool newList(const std::vector<std::u16string>& list, RunecvAllocate allocate,
             RunecvRelease release, char16_t*** out) {
    *out = nullptr;
    if (list.empty()) return true;
    auto** array = static_cast<char16_t**>(allocate(list.size(), sizeof(char16_t*)));
    if (!array) return false;
    for (size_t i = 0; i < list.size(); i++)
        if (!(array[i] = newText(list[i], allocate))) {
            // Entry i is the one that failed, so just the i strings made before it are released,
            // together with the array.
            releaseList(array, static_cast<int32_t>(i), release);
            return false;
        }
    *out = array;
    return true;
}

// The working copy into the record; false when memory ran out (the record is then as it
// came, but for the scalars).
bool writeBack(const Edit& e, TextRecogSettings* s, RunecvAllocate allocate,
               RunecvRelease release) {
    // These start as the record's own pointers and change only when a new block is made, so
    // comparing them with the record later tells which ones to give back.
    char16_t **icr = s->icrNames, **dict = s->dictNames, **groups = s->ambiguous;
    char16_t* cost = s->costFile;
    double* heights = s->heights;
    // The chain stops at the first failure, leaving the later pointers still equal to the
    // record's. Nothing old has been released yet, so the caller's data stays whole.
    bool ok = (!e.icrChanged || newList(e.icr, allocate, release, &icr)) &&
              (!e.dictChanged || newList(e.dict, allocate, release, &dict)) &&
              (!e.groupsChanged || newList(e.groups, allocate, release, &groups)) &&
              (!e.costChanged || (cost = newText(e.cost, allocate)));
    if (ok && e.heightsChanged) {
        heights = e.heights.empty()
                      ? nullptr
                      : static_cast<double*>(allocate(e.heights.size(), sizeof(double)));
        if (heights) std::memcpy(heights, e.heights.data(), e.heights.size() * sizeof(double));
        // A null pointer is a failure only when there were heights to store; an empty list is
        // meant to be null.
        ok = heights || e.heights.empty();
    }
    if (!ok) {
        if (icr != s->icrNames) releaseList(icr, static_cast<int32_t>(e.icr.size()), release);
        if (dict != s->dictNames) releaseList(dict, static_cast<int32_t>(e.dict.size()), release);
        if (groups != s->ambiguous)
            releaseList(groups, static_cast<int32_t>(e.groups.size()), release);
        if (cost != s->costFile) release(cost);
        return false;
    }
    // From here nothing can fail. The old counts are still in the record and are needed to release
    // the old arrays, so this must come before the record is overwritten.
    if (e.icrChanged) releaseList(s->icrNames, s->icrCount, release);
    if (e.dictChanged) releaseList(s->dictNames, s->dictCount, release);
    if (e.groupsChanged) releaseList(s->ambiguous, s->ambiguousCount, release);
    if (e.costChanged) release(s->costFile);
    if (e.heightsChanged) release(s->heights);
    TextRecogSettings v = e.values;
    v.icrNames = icr;
    // Counts come from the working lists even when unchanged, so a null array that came in with a
    // nonzero count goes back with 0.
    v.icrCount = static_cast<int32_t>(e.icr.size());
    v.dictNames = dict;
    v.dictCount = static_cast<int32_t>(e.dict.size());
    v.ambiguous = groups;
    v.ambiguousCount = static_cast<int32_t>(e.groups.size());
    v.costFile = cost;
    v.heights = heights;
    v.heightCount = static_cast<int32_t>(e.heights.size());
    v.saveTrainableNow = e.saveTrainable;
    v.saveDictionaryNow = e.saveDictionary;
    *s = v;
    return true;
}

void showRecord(const Edit& e, const std::wstring& caption) {
    std::wstring line = L"\n[" + caption + L"]\n";
    auto list = [&](const wchar_t* what, const std::vector<std::u16string>& names, int marked) {
        line += L"  ";
        line += what;
        line += L":";
        for (size_t i = 0; i < names.size(); i++)
            line += L" " + toWide(names[i]) + (static_cast<int>(i) == marked ? L" (train)" : L"");
        line += L"\n";
    };
    list(L"pattern files", e.icr, e.values.trainableIndex);
    list(L"dictionaries", e.dict, e.values.trainingDictIndex);
    line += L"  orientations:";
    for (int d = 0; d < 360; d++)
        if (e.values.orientations[d]) line += L" " + std::to_wstring(d);
    line += L"\n";
    say(line);
}

} // namespace

extern "C" int RunecvTextSettings(TextRecogSettings* settings, TextIdFunc text,
                                  RunecvAllocate allocate, RunecvRelease release) {
    if (!settings || !allocate || !release) return 0;
    RunecvRecord rec;
    // Taken before the save-now fields are cleared, so the entry holds what the caller really
    // passed.
    std::memcpy(rec.shown.data(), settings, sizeof *settings);
    // Cleared up front so that cancelling, or running out of memory, cannot leave an old request
    // standing.
    settings->saveTrainableNow = 0;
    settings->saveDictionaryNow = 0;
    Edit e;
    e.values = *settings;
    e.icr = rec.icrNames = readList(settings->icrNames, settings->icrCount);
    e.dict = rec.dictNames = readList(settings->dictNames, settings->dictCount);
    e.groups = rec.ambiguous = readList(settings->ambiguous, settings->ambiguousCount);
    for (int32_t i = 0; settings->heights && i < settings->heightCount; i++)
        rec.heights.push_back(settings->heights[i]);
    e.heights = rec.heights;
    e.cost = rec.costFile = readText(settings->costFile);

    std::wstring caption = L"text settings";
    for (int id = 3001; id <= 3070; id++) {
        const wchar_t* t = text ? text(id) : nullptr;
        if (t)
            rec.texts.emplace_back(id, t);
        else
            rec.missingTexts.push_back(id);
    }
    // Texts are stored in id order, so the first one is the caption only if 3001 itself was
    // answered; otherwise the default stays.
    if (!rec.texts.empty() && rec.texts.front().first == 3001) caption = rec.texts.front().second;
    showRecord(e, caption);

    for (;;) {
        std::wstring answer;
        if (!zwTakeDialogAnswer(L"textsettings", L"textsettings: ", &answer)) {
            say(L"(no answer: the text settings are cancelled)\n");
            break;
        }
        std::vector<std::wstring> words = zwAnswerWords(answer);
        if (words.size() == 1 && words[0] == L"cancel") {
            rec.answer = answer;
            break;
        }
        // Each line starts again from the record as shown. Items of a refused line are not
        // remembered and must be given again.
        Edit tried = e;
        std::wstring refused;
        size_t i = 0;
        // Items after a refused one are still tried, so the message names the last one refused.
        for (; i < words.size() && words[i] != L"press"; i++)
            if (!applyItem(tried, words[i])) refused = words[i];
        // "press" must be the second word from the end: "min=2 press ok" stops at i = 1 with 3
        // words. The size test comes first, so words[i + 1] is not read when "press" is missing or
        // last.
        bool pressed =
            i + 2 == words.size() && (words[i + 1] == L"ok" || words[i + 1] == L"cancel");
        if (!refused.empty() || !pressed) {
            say(L"(text settings: " +
                (refused.empty()
                     ? std::wstring(L"end the line with \"press ok\" or \"press cancel\"")
                     : L"cannot take \"" + refused + L"\"") +
                L")\n");
            continue;
        }
        rec.answer = answer;
        // "press cancel" drops the tried copy and leaves the result 0, as does a failed allocation
        // in writeBack.
        if (words[i + 1] == L"ok") rec.result = writeBack(tried, settings, allocate, release);
        break;
    }
    // Raw bytes, pointers included, so pointer fields can be compared but the texts behind them
    // are not kept here.
    std::memcpy(rec.returned.data(), settings, sizeof *settings);
    records().push_back(rec);
    return rec.result;
}

// Refers to the live list: later dialog calls add to it, and clearing it ends the life of its
// entries.
const std::vector<RunecvRecord>& RunecvRecords() {
    return records();
}

void RunecvClearRecords() {
    records().clear();
}
