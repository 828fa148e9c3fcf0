// chooser.cpp - the image chooser of the colour library (ordinal 2), answered from the script.
#include "zelcolor24.h"
#include "zelinternal.h"
#include "zwdialogs.h"

#include <cstdio>
#include <cwchar>

namespace {

// Plays the image chooser without a window: the request's fill callback loads a four-column list,
// the rows are printed numbered from 1, and script answers are read until one picks a row,
// declines or cancels, or no answer comes. The choice goes back in the request, and a record of
// the run joins a function-local static vector that callers can read and clear. Clearing it also
// empties the other dialogs' records, which live in a separate vector.
std::vector<ZelChooserRecord>& records() {
    static std::vector<ZelChooserRecord> r;
    return r;
}

// "row N" with N from 1 to count; 0 otherwise.
int rowOf(const std::vector<std::wstring>& w, int count) {
    if (w.size() != 2 || w[0] != L"row") return 0;
    wchar_t* end = nullptr;
    // A word such as "3x" stops the parse before its end and gives 0, as does "4" when count is 3.
    long n = std::wcstol(w[1].c_str(), &end, 10);
    return end && *end == 0 && n >= 1 && n <= count ? static_cast<int>(n) : 0;
}

} // namespace

extern "C" int ZelColorChooseImage(void*, ImageChooserRequest* request, const PromptCallbacks*) {
    if (!request) return 0;
    ZelChooserRecord rec;
    CListCtrl list;
    list.Create(0, CRect(0, 0, 600, 240), nullptr, 1);
    const wchar_t* headings[] = {L"Name", L"File", L"Bitonal", L"Path"};
    for (int c = 0; c < 4; c++)
        list.InsertColumn(c, headings[c]);
    // A request without a fill callback leaves the list empty, so count is 0 and no row answer can
    // match.
    rec.fillResult = request->fill ? request->fill(request, &list) : 0;
    int count = list.GetItemCount();
    zelSay(L"\n[image chooser] " + std::to_wstring(count) + L" rows\n");
    for (int i = 0; i < count; i++) {
        std::vector<std::wstring> row;
        std::wstring line = L"  " + std::to_wstring(i + 1);
        for (int c = 0; c < 4; c++) {
            row.push_back(list.GetItemText(i, c));
            line += (c ? L" | " : L" ") + row.back();
        }
        rec.rows.push_back(row);
        rec.values.push_back(list.GetItemData(i));
        zelSay(line + L"\n");
    }
    if (!rec.fillResult) zelSay(L"  (nothing to list)\n");
    for (;;) {
        std::wstring answer;
        if (!zwTakeDialogAnswer(L"chooser", L"chooser: ", &answer)) {
            zelSay(L"(no answer: the chooser is cancelled)\n");
            rec.result = 0;
            break;
        }
        std::vector<std::wstring> w = zwAnswerWords(answer);
        if (w.size() == 1 && w[0] == L"cancel") {
            rec.answer = L"cancel";
            rec.result = 0;
            break;
        }
        if (w.size() == 1 && w[0] == L"none") {
            rec.answer = L"none";
            // Declining is a completed choice with result 1, unlike cancel, and chosenEntity keeps
            // whatever it held.
            request->noChoice = 1;
            rec.result = 1;
            break;
        }
        if (int n = rowOf(w, count)) {
            rec.answer = L"row " + std::to_wstring(n);
            // Answers count from 1 and list items from 0, so "row 2" reads item 1.
            request->chosenEntity = ZelColorItemEntity(list.GetItemData(n - 1));
            request->noChoice = 0;
            rec.result = 1;
            break;
        }
        zelSay(L"(chooser: answer \"row N\" with N from 1 to " + std::to_wstring(count) +
               L", \"none\" or \"cancel\")\n");
    }
    records().push_back(rec);
    return rec.result;
}

const std::vector<ZelChooserRecord>& ZelColorChooserRecords() {
    return records();
}

void ZelColorClearRecords() {
    records().clear();
    zelForgetCallRecords();
}
