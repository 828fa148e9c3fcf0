// export.cpp - the exports of ZELDLG24 (RastStartDialog, dummyfunction) and the library's one
// application object.
//
// A call copies the caller's word, numbers, colours and preview functions into a block in its
// own frame, runs the dialog modally over it and writes the answers back only for OK. The
// library's module state is current for the length of a call, so that the application seen
// inside is the library's; the module-wide text callback is the call's and is put back when
// the call ends (a caller's function may open the dialog again from inside).
#include "wordvet.h"
#include "wordvetdlg.h"

#include <algorithm>
#include <cwchar>
#include <optional>

namespace {

// The application object: commands 32772 and 57670 (accelerators F12 and F1) do nothing.
class CEditorDLL final : public CWinApp {
  public:
    CEditorDLL() : CWinApp(L"wordvet.dll") {}
    BOOL InitInstance() override { return TRUE; }
    void OnAccelerator() {}
};

// The library's life: its application object is made in its own module state when the
// library is loaded and destroyed when it is unloaded.
struct WordvetModule {
    AFX_MODULE_STATE state;
    std::optional<CEditorDLL> app;
    WordvetModule() {
        AFX_MANAGE_STATE(&state);
        app.emplace();
        app->InitInstance();
    }
    ~WordvetModule() {
        AFX_MANAGE_STATE(&state);
        app->ExitInstance();
        app.reset();
    }
};
WordvetModule g_module;

// The call's text callback, the one found put back on every way out.
class TextScope {
  public:
    explicit TextScope(TextIdFunc textId) : m_previous(wordvetState().textId) {
        wordvetState().textId = textId;
    }
    ~TextScope() { wordvetState().textId = m_previous; }
    TextScope(const TextScope&) = delete;
    TextScope& operator=(const TextScope&) = delete;

  private:
    TextIdFunc m_previous;
};

// The OK answer into the caller's cells; the word only when it changed within its length.
void writeBack(const WordVerifyArgs& args, int length, wchar_t* word, double* size,
               double* orientation, int32_t* done, int32_t* train, int32_t* unchanged) {
    if (size) *size = args.size;
    if (orientation) *orientation = args.orientation;
    if (train) *train = args.train;
    if (done) *done = args.done;
    wchar_t edited[kWordUnits];
    wmemcpy(edited, args.word, kWordUnits);
    edited[length] = 0;
    bool changed = word && wcsncmp(edited, word, static_cast<size_t>(length)) != 0;
    if (changed) {
        wcsncpy(word, edited, static_cast<size_t>(length));
        word[length] = 0;
    }
    if (unchanged) *unchanged = changed ? 0 : 1;
}

} // namespace

extern "C" int32_t RastStartDialog(HWND parent, int32_t kind, int32_t buttonMode, wchar_t* word,
                                   int32_t length, double* size, double* orientation,
                                   int32_t confidence, int32_t red1, int32_t green1, int32_t blue1,
                                   int32_t redBack, int32_t greenBack, int32_t blueBack,
                                   int32_t red2, int32_t green2, int32_t blue2,
                                   PreviewDrawFunc draw1, PreviewDrawFunc draw2, int32_t* done,
                                   int32_t* train, int32_t* unchanged, TextIdFunc textId) {
    AFX_MANAGE_STATE(&g_module.state);
    TextScope texts(textId);
    try {
        // A longer word than the block holds is cut; without a word there is nothing to show.
        int n = word ? std::clamp(length, 0, kMaxWordLength) : 0;
        WordVerifyArgs args{};
        args.kind = kind;
        args.buttonMode = buttonMode;
        for (int i = 0; i < n && word[i]; i++)
            args.word[i] = word[i];
        args.size = size ? *size : 0;
        args.orientation = orientation ? *orientation : 0;
        args.confidence = confidence;
        args.done = 1;
        args.train = 1;
        const WordvetColours colours = {RGB(red1, green1, blue1), RGB(redBack, greenBack, blueBack),
                                        RGB(red2, green2, blue2)};
        if (!draw1 && !draw2) return 0;

        INT_PTR result;
        {
            CWordvetDlg dialog(&args, &colours, draw1, draw2, CWnd::FromHandle(parent));
            result = dialog.DoModal();
        }
        if (result == IDOK) {
            writeBack(args, n, word, size, orientation, done, train, unchanged);
            return 1;
        }
        return result == kIgnoreResult ? -1 : 0;
    } catch (CException* e) {
        e->Delete();
        return 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t dummyfunction(void) {
    return 1;
}
