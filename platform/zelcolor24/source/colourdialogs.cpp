// colourdialogs.cpp - the colour library's choice of the colour-image action (ordinal 4) and of
// the number of colours of a reduction (ordinal 3), answered from the script.  Every text is
// a dialog prompt of the caller, read through its prompt callbacks.
#include "zelinternal.h"
#include "zelcolor24.h"
#include "zwdialogs.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cwchar>

namespace {

// Runs three dialogs as text: the colour-image action, the colour reduction and the array. Each
// one prints its prompts through show, which also stores them in a call record, then reads script
// answers until one is valid, cancels, or none is left. An accepted answer is written to the
// caller's structure and gives result 1; a wrong one prints a hint and asks again. The finished
// records of all three share one static vector, in call order.
std::vector<ZelColorCallRecord>& callRecords() {
    static std::vector<ZelColorCallRecord> r;
    return r;
}

// The caller's dialog prompt, "" when it gives none.
std::wstring text(const PromptCallbacks* prompts, int number) {
    const wchar_t* t = prompts && prompts->GetDlgPrompt ? prompts->GetDlgPrompt(number) : nullptr;
    return t ? t : L"";
}

// A prompt with up to two integers put in; a text that is no format is shown as it is.
std::wstring formatted(const PromptCallbacks* prompts, int number, int a, int b = 0) {
    std::wstring format = text(prompts, number);
    wchar_t out[512];
    // A negative return also covers a result too long for the 512 characters, and the raw prompt
    // is then shown. A prompt that uses only the first number works too, since surplus arguments
    // are ignored.
    if (std::swprintf(out, sizeof out / sizeof out[0], format.c_str(), a, b) < 0) return format;
    return out;
}

// A whole decimal integer of int32 range.
bool integerOf(const std::wstring& word, int32_t* value) {
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not reset it on success, so a stale value would make
    // a good number look wrong.
    errno = 0;
    long long n = std::wcstoll(word.c_str(), &end, 10);
    // "12x" fails because end stops at the x, and 3000000000 fails the int32 range. The output is
    // written only after these checks, so a caller's preset value survives a refused word.
    if (word.empty() || !end || *end != 0 || errno != 0 || n < INT32_MIN || n > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

void show(ZelColorCallRecord& rec, const std::wstring& line) {
    rec.texts.push_back(line);
    zelSay(L"  " + line + L"\n");
}

} // namespace

extern "C" int ZelColorChooseAction(void*, int32_t* action, const PromptCallbacks* prompts) {
    ZelColorCallRecord rec;
    rec.ordinal = 4;
    zelSay(L"\n[colour image]\n");
    show(rec, text(prompts, kZelTextActionCaption));
    const wchar_t* words[] = {L"reduce", L"separate", L"bitonal"};
    // The position in words is both the offset from the first prompt number and the value stored
    // in *action, so the order of words must match the prompt numbers.
    for (int i = 0; i < 3; i++)
        show(rec, std::wstring(words[i]) + L": " + text(prompts, kZelTextActionReduce + i));
    for (;;) {
        std::wstring answer;
        if (!zwTakeDialogAnswer(L"action", L"action: ", &answer)) {
            zelSay(L"(no answer: the dialog is cancelled)\n");
            break;
        }
        std::vector<std::wstring> w = zwAnswerWords(answer);
        if (w.size() == 1 && w[0] == L"cancel") {
            rec.answer = L"cancel";
            break;
        }
        int32_t chosen = -1;
        for (int i = 0; i < 3 && w.size() == 1; i++)
            if (w[0] == words[i]) chosen = i;
        // A known word wins and gives its position, so "separate" stores 1. Otherwise a lone
        // number is taken as it is, even outside 0 to 2; a refused word leaves chosen at -1 and
        // leads to the hint.
        if (w.size() == 1 && (chosen >= 0 || integerOf(w[0], &chosen))) {
            rec.answer = w[0];
            rec.result = 1;
            if (action) *action = chosen;
            break;
        }
        zelSay(L"(action: answer \"reduce\", \"separate\", \"bitonal\", a number or \"cancel\")\n");
    }
    callRecords().push_back(rec);
    return rec.result;
}

extern "C" int ZelColorChooseReduction(void*, ColorReductionChoice* choice,
                                       const PromptCallbacks* prompts) {
    ZelColorCallRecord rec;
    rec.ordinal = 3;
    if (choice) rec.given = *choice;
    // This refers to the record's copy, so the values as given stay available after *choice is
    // written.
    const ColorReductionChoice& in = rec.given;
    // The spin range as given, whichever way round its ends come.
    int32_t low = in.minColours < in.maxColours ? in.minColours : in.maxColours;
    // Ends given as 256 and 2 become low 2 and high 256. The range prompt still shows them in the
    // order given; the check and the hint use the sorted pair.
    int32_t high = in.minColours < in.maxColours ? in.maxColours : in.minColours;
    zelSay(L"\n[colour reduction]\n");
    show(rec, text(prompts, kZelTextReductionCaption));
    show(rec, formatted(prompts, kZelTextReductionCount, in.colourCount));
    show(rec, formatted(prompts, kZelTextReductionRange, in.minColours, in.maxColours) + L" <" +
                  std::to_wstring(in.wanted) + L">");
    show(rec, L"bitonal: " + text(prompts, kZelTextActionBitonal));
    for (;;) {
        std::wstring answer;
        if (!zwTakeDialogAnswer(L"colours", L"colours: ", &answer)) {
            zelSay(L"(no answer: the dialog is cancelled)\n");
            break;
        }
        std::vector<std::wstring> w = zwAnswerWords(answer);
        if (w.size() == 1 && w[0] == L"cancel") {
            rec.answer = L"cancel";
            break;
        }
        // Starts again from the proposed count in every round, so an empty answer accepts it and a
        // number refused for its range is not carried over. The proposal itself is not compared
        // with the range.
        int32_t wanted = in.wanted;
        bool bitonal = w.size() == 1 && w[0] == L"bitonal";
        bool number = w.size() == 1 && integerOf(w[0], &wanted) && wanted >= low && wanted <= high;
        if (w.empty() || bitonal || number) {
            rec.answer = w.empty() ? L"" : w[0];
            rec.result = 1;
            if (choice) {
                choice->reduce = bitonal ? 0 : 1;
                // A bitonal answer clears reduce and leaves the caller's wanted count as it was.
                if (!bitonal) choice->wanted = wanted;
            }
            break;
        }
        zelSay(L"(colours: answer a number from " + std::to_wstring(low) + L" to " +
               std::to_wstring(high) +
               L", nothing for the proposed one, \"bitonal\" or "
               L"\"cancel\")\n");
    }
    callRecords().push_back(rec);
    return rec.result;
}

const std::vector<ZelColorCallRecord>& ZelColorCallRecords() {
    return callRecords();
}

// The vector is shared, so this drops the array dialog's records as well as those of ordinals 3
// and 4.
void zelForgetCallRecords() {
    callRecords().clear();
}

namespace {

// The record's fields as the dialog shows them, one line each.
void showArray(ZelColorCallRecord& rec, const ArrayDialogRecord& a) {
    show(rec, std::wstring(L"type ") + (a.arrayType ? L"rectangular" : L"polar"));
    show(rec, L"rows " + std::to_wstring(a.rows) + L"  columns " + std::to_wstring(a.columns));
    // The pairing is crosswise: secondSpacing is the distance between rows and firstSpacing the
    // one between columns. applyArrayAnswer uses the same pairing and must change together with
    // this.
    show(rec, L"rowspacing " + std::to_wstring(a.secondSpacing) + L"  columnspacing " +
                  std::to_wstring(a.firstSpacing));
    show(rec, L"items " + std::to_wstring(a.items) + L"  angle " + std::to_wstring(a.fillAngle) +
                  L"  rotate " + std::to_wstring(a.rotate ? 1 : 0));
}

bool realOf(const std::wstring& word, double* value) {
    wchar_t* end = nullptr;
    double v = std::wcstod(word.c_str(), &end);
    // wcstod accepts "inf" and "nan" and returns an infinity on overflow; the finite test keeps
    // all of these out of the record.
    if (word.empty() || !end || *end != 0 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// One answer line applied to a copy of the record; false (nothing kept) on a wrong word.
// *close: 0 ok, 1 measure, 2 cancel.
bool applyArrayAnswer(const std::vector<std::wstring>& w, ArrayDialogRecord* a, int* close) {
    *close = -1;
    // Reads name and value pairs in any order until a closing word; a repeated name takes its last
    // value. For example, "rows 3 columns 4 ok" sets both counts and closes with 0.
    for (size_t i = 0; i < w.size(); i++) {
        const std::wstring& k = w[i];
        if (k == L"ok" || k == L"measure" || k == L"cancel") {
            *close = k == L"ok" ? 0 : k == L"measure" ? 1 : 2;
            // Nothing may follow ok or measure, so "ok rows 3" is refused.
            if (*close != 2) return i + 1 == w.size();
            a->errorCode = 0;
            if (i + 1 == w.size()) return true;
            int32_t code = 0;
            // The only tail allowed after cancel is the word error and one integer: "cancel error
            // 5" sets errorCode to 5, while a bare cancel leaves it 0.
            if (i + 3 != w.size() || w[i + 1] != L"error" || !integerOf(w[i + 2], &code))
                return false;
            a->errorCode = code;
            return true;
        }
        if (i + 1 >= w.size()) return false;
        const std::wstring& v = w[++i];
        int32_t n = 0;
        double x = 0;
        if (k == L"type" && (v == L"rectangular" || v == L"polar"))
            a->arrayType = v == L"rectangular" ? 1 : 0;
        else if (k == L"rows" && integerOf(v, &n) && n >= 1)
            a->rows = n;
        else if (k == L"columns" && integerOf(v, &n) && n >= 1)
            a->columns = n;
        else if (k == L"rowspacing" && realOf(v, &x))
            a->secondSpacing = x;
        else if (k == L"columnspacing" && realOf(v, &x))
            a->firstSpacing = x;
        else if (k == L"items" && integerOf(v, &n) && n >= 1)
            a->items = n;
        else if (k == L"angle" && realOf(v, &x))
            a->fillAngle = x;
        else if (k == L"rotate" && (v == L"0" || v == L"1"))
            a->rotate = v == L"1" ? 1 : 0;
        else
            return false;
    }
    // Reached when the words run out without a closing word, so "rows 3" alone or an empty line is
    // refused.
    return false;
}

} // namespace

extern "C" int ZelColorArrayDialog(void*, ArrayDialogRecord* record,
                                   const PromptCallbacks* prompts) {
    ZelColorCallRecord rec;
    rec.ordinal = 7;
    if (!record) return 0;
    // Keeps the values on entry; an accepted answer shows in the record only as its text and
    // result.
    rec.array = *record;
    zelSay(L"\n[array]\n");
    show(rec, text(prompts, kZelTextArrayCaption));
    showArray(rec, *record);
    for (;;) {
        std::wstring answer;
        if (!zwTakeDialogAnswer(L"array", L"array: ", &answer)) {
            zelSay(L"(no answer: the dialog is cancelled)\n");
            record->errorCode = 0;
            break;
        }
        // Each round edits a fresh copy, so a line that fails halfway changes nothing and the next
        // line starts from the caller's values again.
        ArrayDialogRecord changed = *record;
        int close = -1;
        if (!applyArrayAnswer(zwAnswerWords(answer), &changed, &close)) {
            zelSay(L"(array: answer field values, then ok, measure or cancel [error N])\n");
            continue;
        }
        rec.answer = answer;
        if (close == 2) {
            // Cancel passes on the error code alone: after "rows 5 cancel error 3" the caller's
            // rows are unchanged, errorCode is 3 and the result is 0.
            record->errorCode = changed.errorCode;
            break;
        }
        changed.action = close == 1 ? 1 : 0;
        changed.errorCode = 0;
        *record = changed;
        rec.result = 1;
        break;
    }
    callRecords().push_back(rec);
    return rec.result;
}
