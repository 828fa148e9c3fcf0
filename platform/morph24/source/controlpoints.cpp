// controlpoints.cpp - the control-point window of the warp library (ordinals 2 and 3),
// answered from the script.
#include "morph24.h"
#include "zced.h"
#include "zwdialogs.h"

#include <cwchar>
#include <stdexcept>

namespace {

struct Morph24State {
    Morph24TextFunc text = nullptr;
    std::vector<Morph24Record> records;
};

// The static is built on first use, so the callback can be set at any point of startup.
Morph24State& state() {
    static Morph24State s;
    return s;
}

void say(const std::wstring& text) {
    // The text goes in as an argument, so a percent sign in a title is not read as a format.
    zcutPrintf(L"%ls", text.c_str());
}

// A whole number, or false.
bool number(const std::wstring& word, int32_t* out) {
    // The parse must stop at the terminator: "-1" and "12" pass, "12x" fails. The empty word needs
    // its own check, because there the end also points at a terminator. On failure *out is
    // untouched.
    wchar_t* end = nullptr;
    long n = std::wcstol(word.c_str(), &end, 10);
    if (word.empty() || !end || *end) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

std::wstring pointText(const ZcGePoint2d& p) {
    // %g writes at most 13 characters here, as in -1.23457e-300, so two numbers and a comma fit
    // easily.
    wchar_t text[96];
    std::swprintf(text, 96, L"%g,%g", p.x, p.y);
    return text;
}

} // namespace

extern "C" int Morph24SetTextCallback(void*, Morph24TextFunc text) {
    state().text = text;
    return 1;
}

extern "C" int Morph24ControlPoints(void*, int16_t* action, int16_t* windowState,
                                    ZcGePoint2dArray* sources, ZcGePoint2dArray* targets,
                                    int32_t* selected) {
    if (!action || !windowState || !sources || !targets || !selected) return 0;
    Morph24Record rec;
    const wchar_t* title = state().text ? state().text(5001) : nullptr;
    rec.title = title ? title : L"";
    say(L"\n[control points] " + rec.title + L"\n");
    // Runs to the longer array, so unpaired points show too: 3 sources and 2 targets give three
    // lines, the last without an arrow.
    for (int i = 0; i < sources->length() || i < targets->length(); i++) {
        std::wstring line = L"  " + std::to_wstring(i);
        if (i < sources->length()) {
            rec.sources.push_back((*sources)[i]);
            line += L" " + pointText((*sources)[i]);
        }
        if (i < targets->length()) {
            rec.targets.push_back((*targets)[i]);
            line += L" -> " + pointText((*targets)[i]);
        }
        say(line + (i == *selected ? L" <\n" : L"\n"));
    }
    // Asks again until an answer is accepted or none is left; rec.answer keeps the last one taken.
    for (;;) {
        std::wstring answer;
        if (!zwTakeDialogAnswer(L"morph24", L"morph24: ", &answer)) {
            say(L"(no answer: the window is cancelled)\n");
            rec.result = 0;
            break;
        }
        rec.answer = answer;
        std::vector<std::wstring> w = zwAnswerWords(answer);
        const std::wstring verb = w.empty() ? L"" : w[0];
        // Starts as the current selection, so a delete or move without N writes the same value
        // back.
        int32_t pick = *selected;
        static const struct {
            const wchar_t* verb;
            int16_t action;
        } kActions[] = {{L"add", 1}, {L"delete", 2}, {L"move", 3}, {L"clear", 4}, {L"grid", 5}};
        bool done = false;
        // "delete 2" matches the second entry and number() sets pick to 2. "add 2" matches none,
        // since only actions 2 and 3 take a second word, and ends at the usage line.
        for (const auto& a : kActions)
            // delete and move may name the pair to select first.
            if (verb == a.verb &&
                (w.size() == 1 ||
                 (w.size() == 2 && (a.action == 2 || a.action == 3) && number(w[1], &pick)))) {
                *selected = pick;
                *windowState = 1;
                *action = a.action;
                rec.result = 1;
                done = true;
            }
        // Only the state changes; action and selection stay as the caller passed them.
        if (!done && w.size() == 1 && verb == L"warp") {
            *windowState = 0;
            rec.result = 1;
            done = true;
        }
        if (!done && w.size() == 1 && verb == L"cancel") {
            rec.result = 0;
            done = true;
        }
        if (!done && w.size() == 1 && verb == L"throw") {
            // Recorded here because the throw skips the push after the loop; the result stays 0.
            state().records.push_back(rec);
            throw std::runtime_error("morph24: the control-point window failed");
        }
        if (done) break;
        say(L"(morph24: answer add, delete [N], move [N], clear, grid, warp, cancel or throw)\n");
    }
    state().records.push_back(rec);
    return rec.result;
}

// This is the live list: references to its elements do not outlast the next window call or a
// clear.
const std::vector<Morph24Record>& Morph24Records() {
    return state().records;
}

void Morph24ClearRecords() {
    state().records.clear();
}
