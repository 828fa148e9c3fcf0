// dialog_test.cpp - the word verification dialog through its export, answered from scripts:
// results and what is written back, the texts by button mode, the training question by kind,
// the checks of OK with their message boxes, failures of the caller's functions, and callers
// that re-enter.
#include "wordvettest.h"
#include "zwdialogs.h"
#include "zwhost_session.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace wvtest;

namespace {

// Gives null when no dialog was recorded, which is how the case with both previews null is told
// apart from one that opened a dialog. That reading needs a list with no records left from an
// earlier test. The pointer goes into the host's own list, so use it before another dialog runs.
const ZwResourceDialogRecord* lastDialog() {
    return zwResourceDialogRecords().empty() ? nullptr : &zwResourceDialogRecords().back();
}

// An absent control yields a marker text instead of a null dereference, so a wrong id shows up as
// a readable mismatch.
std::wstring textOf(const ZwResourceDialogRecord& r, int id) {
    const ZwControlView* c = r.control(id);
    return c ? c->text : L"<no control>";
}

// An absent control counts as hidden. An EXPECT_FALSE on this therefore also passes for an id the
// dialog does not have; pair it with a check that expects the control to show.
bool visible(const ZwResourceDialogRecord& r, int id) {
    const ZwControlView* c = r.control(id);
    return c && c->visible;
}

// Leaves the callback with a standard exception before any run is drawn; the case that uses it
// expects result 0 and untouched cells.
int32_t throwingPreview(int32_t, int32_t, DrawRunFunc) {
    throw std::runtime_error("preview failed");
}
// Throws a pointer, as the class library's convention has it, so a handler for std::exception does
// not match it. It needs a case of its own beside throwingPreview.
int32_t throwingMfcPreview(int32_t, int32_t, DrawRunFunc) {
    throw new CException(L"preview failed");
}
// Fails for one id and answers the others normally, so the exception comes out of the text lookup
// while the dialog is being set up. The case expects a record with result -1 but no listing in the
// transcript.
const wchar_t* throwingTexts(int id) {
    if (id == 1013) throw std::runtime_error("no texts");
    return allTexts(id);
}

// One expected message box. The test compares these in the order the boxes appeared, and expects
// the MB_OK type for each without storing it here.
struct Box {
    std::wstring caption, text;
};

// One call: changes from the defaults, the script, the result, and for result 1 what comes
// back; for every other result nothing may be written. check looks at the dialog's record.
struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // May be null. It runs before the buffer is copied for comparison, so what it changes in the
    // word counts as the starting state and not as something written back.
    void (*setup)(Call&);
    const wchar_t* script;
    // The value 1 selects the checks of the written cells; any other value makes the test demand
    // that the caller's cells are as they were.
    int32_t result;
    std::wstring wordBack;
    // Compared exactly, without a tolerance, so these must be values the reading of the field
    // reproduces to the last bit.
    double sizeBack, orientationBack;
    // unchangedBack speaks of the word alone: a case that edits just the size or orientation still
    // expects 1, while a word cut on its way back, such as 90 units to 78, expects 0.
    int32_t trainBack, unchangedBack;
    int shown; // 0 no dialog made, 1 shown, 2 made and closed before it showed
    // An empty list is a check too: the test then fails if any message box appeared.
    std::vector<Box> boxes;
    // May be null, and is skipped when no dialog was recorded. It sees the record after the dialog
    // has ended, so it reads the final state of the controls.
    void (*check)(const ZwResourceDialogRecord&);
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::wstring k90 = std::wstring(90, L'a');

// The entries are filled by position, in the order of the fields of Case, so a new field in the
// middle shifts them all. When the result is not 1, the word and the four numbers after it are not
// looked at. The huge size works out so: 1e308 prints as 309 digits, a point and six decimals, 316
// units; its first 19 units read 1000000000000000010, which as a double is the same value as 1e18.
const Case kCases[] = {
    {"BothPreviewsNull",
     [](Call& c) { c.draw1 = c.draw2 = nullptr; },
     L"mfc 102 ok\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     0,
     {},
     nullptr},
    {"OkWithoutChange",
     nullptr,
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         // The fields as the first paint filled them, Yes checked, the word field focused and
         // back in the dialog's font.
         EXPECT_EQ(textOf(r, 1000), L"word");
         // Numbers are shown with six decimals, so 12.5 becomes "12.500000" and 90 becomes
         // "90.000000".
         EXPECT_EQ(textOf(r, 1001), L"12.500000");
         EXPECT_EQ(textOf(r, 1002), L"90.000000");
         EXPECT_EQ(textOf(r, 1011), L"77");
         EXPECT_EQ(r.control(1007)->check, 1);
         EXPECT_EQ(r.control(1008)->check, 0);
         EXPECT_EQ(r.focus, 1000);
         EXPECT_EQ(r.control(1000)->font, L"MS Sans Serif");
     }},
    {"OnlySecondPreview",
     [](Call& c) { c.draw1 = nullptr; },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     nullptr},
    {"OnlyFirstPreview",
     [](Call& c) { c.draw2 = nullptr; },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     nullptr},
    {"LongerTypedWordCutToTheLength",
     [](Call& c) { c.setWord(L"cat"); },
     L"mfc 102 set 1000 dogfish ok\n",
     1,
     L"dog",
     12.5,
     90,
     1,
     0,
     1,
     {},
     nullptr},
    {"LongerWordSameWithinTheLength",
     [](Call& c) { c.setWord(L"cat"); },
     L"mfc 102 set 1000 catfish ok\n",
     1,
     L"cat",
     12.5,
     90,
     1,
     1,
     1,
     {},
     nullptr},
    {"ShorterTypedWord",
     nullptr,
     L"mfc 102 set 1000 ox ok\n",
     1,
     L"ox",
     12.5,
     90,
     1,
     0,
     1,
     {},
     nullptr},
    {"SizeNotANumberIsZero",
     nullptr,
     L"mfc 102 set 1001 abc ok\n",
     1,
     L"word",
     0,
     90,
     1,
     1,
     1,
     {},
     nullptr},
    {"NumbersReadFromTheirStart",
     nullptr,
     L"mfc 102 set 1001 \" 3.5mm\" set 1002 -4.5e1x ok\n",
     1,
     L"word",
     3.5,
     -45,
     1,
     1,
     1,
     {},
     nullptr},
    {"NonFiniteNumbersAreZero",
     nullptr,
     L"mfc 102 set 1001 1e999 set 1002 nan ok\n",
     1,
     L"word",
     0,
     0,
     1,
     1,
     1,
     {},
     nullptr},
    {"NumberFieldsReadTo19Units",
     nullptr,
     L"mfc 102 set 1001 1000000000000000000000 set 1002 -0.00000000000000001 ok\n",
     1,
     L"word",
     1e18,
     -0.0,
     1,
     1,
     1,
     {},
     nullptr},
    {"NoTrainsZero",
     nullptr,
     L"mfc 102 click 1008 ok\n",
     1,
     L"word",
     12.5,
     90,
     0,
     1,
     1,
     {},
     nullptr},
    {"Kind3HidesTrainingYetTrains",
     [](Call& c) { c.kind = 3; },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         // The question and its buttons are hidden, yet the case expects 1 for training: hiding
         // them does not clear the Yes that is checked from the start.
         for (int id : {1022, 1006, 1007, 1008})
             EXPECT_FALSE(visible(r, id)) << id;
         for (int id : {1000, 1001, 1002, 1, 2, 1009})
             EXPECT_TRUE(visible(r, id)) << id;
     }},
    {"Kind2HiddenNoCannotBeClicked",
     [](Call& c) { c.kind = 2; },
     L"mfc 102 click 1008 ok\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {},
     nullptr},
    {"Kind1ShowsTraining",
     [](Call& c) { c.kind = 1; },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         for (int id : {1022, 1006, 1007, 1008})
             EXPECT_TRUE(visible(r, id)) << id;
     }},
    {"Mode1IgnoreGivesMinusOne",
     [](Call& c) { c.mode = 1; },
     L"mfc 102 click 1009\n",
     -1,
     L"",
     0,
     0,
     0,
     0,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         EXPECT_EQ(r.caption, L"text 102");
         // Mode 1 takes other ids for two buttons, 1067 for OK and 1068 for Ignore, while the
         // caption and the question keep the ids they have in mode 0.
         EXPECT_EQ(textOf(r, 1), L"text 1067");
         EXPECT_EQ(textOf(r, 1009), L"text 1068");
         EXPECT_EQ(textOf(r, 1022), L"text 1022");
         // Ignore leaves the word field in the requested font.
         const ZwControlView* word = r.control(1000);
         EXPECT_EQ(word->font, L"courier new");
         EXPECT_EQ(word->fontHeight, 48);
         EXPECT_EQ(word->fontWeight, FW_BOLD);
     }},
    {"Mode0Texts",
     nullptr,
     L"mfc 102 cancel\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         EXPECT_EQ(r.caption, L"text 102");
         for (int id : {1, 2, 1007, 1008, 1009, 1013, 1014, 1015, 1016, 1022})
             EXPECT_EQ(textOf(r, id), L"text " + std::to_wstring(id));
     }},
    {"Mode2CaptionAndQuestion",
     [](Call& c) { c.mode = 2; },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         // Mode 2 is the reverse of mode 1: the caption and the question come from other ids, and
         // the two buttons keep their own.
         EXPECT_EQ(r.caption, L"text 1073");
         EXPECT_EQ(textOf(r, 1022), L"text 1072");
         EXPECT_EQ(textOf(r, 1), L"text 1");
         EXPECT_EQ(textOf(r, 1009), L"text 1009");
     }},
    {"OtherModeKeepsTheButtons",
     [](Call& c) { c.mode = 7; },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         EXPECT_EQ(r.caption, L"text 102");
         // For a mode outside the known ones these two buttons are not given a text, so the
         // template's wording stays with its padding spaces. The caption and Cancel are still
         // fetched from the callback.
         EXPECT_EQ(textOf(r, 1), L"   &OK   ");
         EXPECT_EQ(textOf(r, 1009), L"  &Ignore  ");
         EXPECT_EQ(textOf(r, 2), L"text 2");
     }},
    {"NoTextCallbackKeepsTheTemplate",
     [](Call& c) { c.textId = nullptr; },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         EXPECT_EQ(r.caption, L"Word Verification");
         EXPECT_EQ(textOf(r, 1007), L"  &Yes");
         EXPECT_EQ(textOf(r, 2), L"  &Cancel ");
         EXPECT_EQ(textOf(r, 1013), L"    Enter Text:");
         EXPECT_EQ(textOf(r, 1022), L"   Train ICR?");
     }},
    {"Escape",
     nullptr,
     L"mfc 102 cancel\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {},
     [](const ZwResourceDialogRecord& r) { EXPECT_EQ(r.control(1000)->font, L"MS Sans Serif"); }},
    {"SystemMenuClose", nullptr, L"mfc 102 close\n", 0, L"", 0, 0, 0, 0, 1, {}, nullptr},
    {"NoAnswerCancels", nullptr, L"", 0, L"", 0, 0, 0, 0, 1, {}, nullptr},
    {"EditedThenCancelledWritesNothing",
     nullptr,
     L"mfc 102 set 1000 other set 1001 3 click 1008 cancel\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {},
     nullptr},
    {"EmptyWordKeepsTheDialogOpen",
     nullptr,
     L"mfc 102 set 1000 \"\" ok\nmsgbox ok\nmfc 102 set 1000 new ok\n",
     1,
     L"new",
     12.5,
     90,
     1,
     0,
     1,
     {{L"text 1069", L"text 1071"}},
     nullptr},
    {"EmptyWordFallbackTexts",
     [](Call& c) { c.textId = noTexts; },
     L"mfc 102 set 1000 \"\" ok\nmsgbox ok\nmfc 102 cancel\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {{L"Error Message", L" No text was entered."}},
     nullptr},
    {"EmptyWordMessageMissingUsesBothFallbacks",
     [](Call& c) { c.textId = captionOnly; },
     L"mfc 102 set 1000 \"\" ok\nmsgbox ok\nmfc 102 cancel\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {{L"Error Message", L" No text was entered."}},
     nullptr},
    {"NegativeSizeKeepsTheDialogOpen",
     nullptr,
     L"mfc 102 set 1001 -2 ok\nmsgbox ok\nmfc 102 set 1001 2 ok\n",
     1,
     L"word",
     2,
     90,
     1,
     1,
     1,
     {{L"text 1069", L"text 1070"}},
     nullptr},
    {"NegativeSizeFallbackKeepsWhatWasTyped",
     [](Call& c) { c.textId = noTexts; },
     L"mfc 102 set 1000 typed set 1001 -0.5 ok\nmsgbox ok\nmfc 102 cancel\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {{L"Error Message", L" Size cannot be negative."}},
     [](const ZwResourceDialogRecord& r) {
         // The refused OK and the later cancel both leave the fields as typed; neither puts the
         // caller's values back.
         EXPECT_EQ(textOf(r, 1000), L"typed");
         EXPECT_EQ(textOf(r, 1001), L"-0.5");
     }},
    {"PreviewThrows",
     [](Call& c) { c.draw2 = throwingPreview; },
     L"mfc 102 ok\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {},
     nullptr},
    {"PreviewThrowsAClassLibraryException",
     [](Call& c) { c.draw1 = throwingMfcPreview; },
     L"mfc 102 ok\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {},
     nullptr},
    {"DialogCannotBeMade",
     [](Call&) { zwThrowInNextDialog(L"no resources"); },
     L"mfc 102 ok\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     0,
     {},
     nullptr},
    {"TextCallbackThrows",
     [](Call& c) { c.textId = throwingTexts; },
     L"mfc 102 ok\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     2,
     {},
     [](const ZwResourceDialogRecord& r) { EXPECT_EQ(r.result, -1); }},
    {"WordOf90UnitsShownAs83BackAs78",
     [](Call& c) { c.setWord(k90); },
     L"mfc 102 ok\n",
     1,
     std::wstring(78, L'a'),
     12.5,
     90,
     1,
     0,
     1,
     {},
     [](const ZwResourceDialogRecord& r) { EXPECT_EQ(textOf(r, 1000), std::wstring(83, L'a')); }},
    {"WordOf80BackAs78",
     [](Call& c) { c.setWord(std::wstring(80, L'b')); },
     L"mfc 102 ok\n",
     1,
     std::wstring(78, L'b'),
     12.5,
     90,
     1,
     0,
     1,
     {},
     nullptr},
    {"WordOf78Unchanged",
     [](Call& c) { c.setWord(std::wstring(78, L'c')); },
     L"mfc 102 ok\n",
     1,
     std::wstring(78, L'c'),
     12.5,
     90,
     1,
     1,
     1,
     {},
     nullptr},
    {"NegativeLengthShowsNoWord",
     [](Call& c) { c.length = -5; },
     L"mfc 102 ok\nmsgbox ok\nmfc 102 cancel\n",
     0,
     L"",
     0,
     0,
     0,
     0,
     1,
     {{L"text 1069", L"text 1071"}},
     nullptr},
    {"LengthBeyondTheWordsEnd",
     [](Call& c) {
         // Sets the length to 2, so the longer length must be assigned after it. With 10, the
         // length reaches past the terminator into the '#' filler. Typing "xyz" must then give
         // zeros in units 3 to 9 and a terminator at unit 10.
         c.setWord(L"ab");
         c.length = 10;
     },
     L"mfc 102 set 1000 xyz ok\n",
     1,
     L"xyz",
     12.5,
     90,
     1,
     0,
     1,
     {},
     nullptr},
    {"HugeSizeShownWholeReadTo19Units",
     [](Call& c) { c.size = 1e308; },
     L"mfc 102 ok\n",
     1,
     L"word",
     1000000000000000010.0,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) { EXPECT_EQ(textOf(r, 1001).size(), 316u); }},
    {"NonFiniteSizeInComesBackZero",
     [](Call& c) { c.size = NAN; },
     L"mfc 102 ok\n",
     1,
     L"word",
     0,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) { EXPECT_EQ(textOf(r, 1001), L"nan"); }},
    {"ParentIsTheHostWindow",
     [](Call& c) { c.parent = zwMainWindow(); },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     nullptr},
    {"ColoursTakeTheLowByte",
     [](Call& c) {
         // The low bytes of the first three are 0xFF, 0 and 7, which makes the first layer's
         // colour (255, 0, 7). The second layer touches the top row only at column 264, so it does
         // not cover the pixel checked below.
         const int32_t colours[9] = {0x1FF, -256, 7, 0, 0, 0, 0, 255, 0};
         std::copy(colours, colours + 9, c.colours);
     },
     L"mfc 102 ok\n",
     1,
     L"word",
     12.5,
     90,
     1,
     1,
     1,
     {},
     [](const ZwResourceDialogRecord& r) {
         // (0, 0) of the first layer's first run.
         EXPECT_EQ(r.canvas.at(kPreviewX, kPreviewY), RGB(255, 0, 7));
     }},
};

// The dialog lists its fields filled as it opens, before any paint: the word, its size, its
// orientation and its confidence (they once listed empty, filled only at the first paint).
TEST(WordvetFields, FilledAsTheDialogOpens) {
    HostSession s;
    Call c;
    s.feed(L"mfc 102 ok\n");
    EXPECT_EQ(c.run(), 1) << narrow(s.transcript());
    const std::wstring t = s.transcript();
    // Keeps what was logged before the first script step, which is the listing made as the dialog
    // opened. Were the marker absent, find would give npos and substr the whole transcript, and
    // the check would no longer prove that the fields were filled early.
    const std::wstring listed = t.substr(0, t.find(L"mfc: "));
    for (const wchar_t* field : {L"1000 edit \"word\"", L"1001 edit \"12.500000\"",
                                 L"1002 edit \"90.000000\"", L"1011 edit \"77\""})
        EXPECT_NE(listed.find(field), std::wstring::npos) << field << "\n" << narrow(listed);
}

class WordvetCases : public ::testing::TestWithParam<Case> {};

// Runs one row of the table: prepare the call, copy the buffer, feed the script, call the export,
// then compare the cells, the record, the preview sizes and the message boxes. The script has to
// be fed before the call, because the call returns only after the dialog has ended.
TEST_P(WordvetCases, ThroughTheExport) {
    const Case& k = GetParam();
    // Opened before the setup runs, since some setups act on the host: one asks for its main
    // window, another makes the next dialog fail.
    HostSession s;
    Call c;
    if (k.setup) k.setup(c);
    const std::wstring before = c.wordText();
    // Taken after the setup and before the call, as the reference for both branches below: the
    // units past the terminator, or the whole buffer when nothing may be written.
    const std::vector<wchar_t> buffer = c.word;
    // The list is shared by all tests in the process, so sizes noted by an earlier one must be
    // dropped first.
    previewSizes().clear();
    s.feed(k.script);
    EXPECT_EQ(c.run(), k.result) << narrow(s.transcript());

    if (k.result == 1) {
        EXPECT_EQ(c.wordText(), k.wordBack);
        EXPECT_EQ(c.size, k.sizeBack);
        // An expected -0.0 also matches 0.0, since the two compare equal; the sign of zero is not
        // tested.
        EXPECT_EQ(c.orientation, k.orientationBack);
        EXPECT_EQ(c.done, 1);
        EXPECT_EQ(c.train, k.trainBack);
        EXPECT_EQ(c.unchanged, k.unchangedBack);
        // Nothing past the terminator at the (cut) length.
        size_t end = static_cast<size_t>(std::clamp(c.length, 0, 83));
        // For the word of 90 units the clamp gives 83. Unit 83 must be zero, units 78 to 82 are
        // the zero padding after the 78 returned, and units from 84 on must still hold what the
        // caller had, including the rest of the long word.
        EXPECT_EQ(c.word[end], 0);
        for (size_t i = end + 1; i < buffer.size(); i++)
            ASSERT_EQ(c.word[i], buffer[i]) << "unit " << i;
        // A changed word is padded with zeros up to the length.
        for (size_t i = k.wordBack.size(); i < end; i++)
            ASSERT_EQ(c.word[i], 0) << "unit " << i;
    } else {
        // Compares all 128 units, filler included. The numbers below are the defaults of Call, so
        // a case that expects another result than 1 must not change the size or orientation in its
        // setup.
        EXPECT_EQ(c.word, buffer);
        EXPECT_EQ(c.size, 12.5);
        EXPECT_EQ(c.orientation, 90);
        EXPECT_EQ(c.done, -7);
        EXPECT_EQ(c.train, -7);
        EXPECT_EQ(c.unchanged, -7);
    }

    const ZwResourceDialogRecord* r = lastDialog();
    EXPECT_EQ(r != nullptr, k.shown != 0);
    // Only the value 1 expects the listing in the transcript. With 2 there is a record but no
    // listing, and with 0 neither.
    EXPECT_EQ(s.transcript().find(L"[dialog 102") != std::wstring::npos, k.shown == 1);
    // Checks the size passed to each preview function that was called. It passes when none was, so
    // it does not prove that a paint took place.
    for (const auto& size : previewSizes())
        EXPECT_EQ(size, std::make_pair(528, 201));
    // Must stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(s.messageBoxes().size(), k.boxes.size());
    for (size_t i = 0; i < k.boxes.size(); i++) {
        EXPECT_EQ(s.messageBoxes()[i].caption, k.boxes[i].caption);
        EXPECT_EQ(s.messageBoxes()[i].text, k.boxes[i].text);
        EXPECT_EQ(s.messageBoxes()[i].type, static_cast<unsigned>(MB_OK));
    }
    if (r) {
        EXPECT_EQ(r->templateId, 102u);
    }
    if (r && k.check) k.check(*r);
}

// The generator uses the case's name, giving tests such as
// Dialog/WordvetCases.ThroughTheExport/Escape that can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Dialog, WordvetCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// A caller without cells: nothing is read or written through them.
TEST(WordvetCallers, NullCells) {
    HostSession s;
    // Both rounds are scripted at once. In the first, the typed word is accepted and the result is
    // 1. In the second nothing is typed, and with no word from the caller the field is empty, so
    // OK brings up the message box and the cancel after it gives 0.
    s.feed(L"mfc 102 set 1000 typed ok\n"
           L"mfc 102 ok\nmsgbox ok\nmfc 102 cancel\n");
    for (int round = 0; round < 2; round++)
        EXPECT_EQ(RastStartDialog(nullptr, 0, 0, nullptr, 5, nullptr, nullptr, 0, 255, 0, 0, 0, 0,
                                  0, 0, 255, 0, drawFirst, nullptr, nullptr, nullptr, nullptr,
                                  allTexts),
                  round == 0 ? 1 : 0);
    ASSERT_EQ(s.messageBoxes().size(), 1u);
    EXPECT_EQ(s.messageBoxes()[0].text, L"text 1071");
    // A missing size cell is shown as zero.
    EXPECT_EQ(textOf(zwResourceDialogRecords()[0], 1001), L"0.000000");
}

// ---- Callers that hold on to the run function or re-enter ---------------------------------

DrawRunFunc g_keptRun = nullptr;
// Stores the run function where it outlives the dialog, then draws the usual first layer so that
// this dialog itself behaves normally.
int32_t keepRun(int32_t w, int32_t h, DrawRunFunc run) {
    g_keptRun = run;
    return drawFirst(w, h, run);
}
// Draws through the run function kept from an earlier dialog before this one paints.
const wchar_t* drawWhileFetchingTexts(int id) {
    // Tries to draw across the whole top row at each text lookup, which happens before the paint.
    // The null check lets it serve as a plain text callback when no run function was kept.
    if (g_keptRun) g_keptRun(0, 527, 0);
    return allTexts(id);
}

TEST(WordvetCallers, RunFunctionOutsideAPaintDrawsNothing) {
    HostSession s;
    Call first;
    first.draw1 = keepRun;
    s.feed(L"mfc 102 ok\n");
    EXPECT_EQ(first.run(), 1);
    ASSERT_NE(g_keptRun, nullptr);
    g_keptRun(0, 527, 0); // the dialog is gone
    // In the next dialog before its paint: its picture keeps the button face there.
    Call second;
    second.textId = drawWhileFetchingTexts;
    // The first layer covers the whole top row by itself and would hide a stray line there, so it
    // is left out.
    second.draw1 = nullptr;
    second.colours[3] = 1; // a background unlike the first layer
    s.feed(L"mfc 102 ok\n");
    EXPECT_EQ(second.run(), 1);
    const ZwResourceDialogRecord& r = zwResourceDialogRecords().back();
    // Column 100 of the top row is touched by no run of the second layer, so the background (1, 0,
    // 0) must show. A line drawn by the kept function would have left another colour.
    EXPECT_EQ(r.canvas.at(kPreviewX + 100, kPreviewY), RGB(1, 0, 0));
    g_keptRun = nullptr;
}

// Counts the calls of nestingPreview, so that the inner dialog is opened on the first one only.
int g_nested = 0;
// Starts at a value the test does not expect, so an inner call that never ran is noticed.
int32_t g_nestedResult = -9;
std::wstring g_nestedWord;
// Opens the dialog again from inside the first layer, then draws the layer.
int32_t nestingPreview(int32_t w, int32_t h, DrawRunFunc run) {
    // The count goes up before the inner call starts, so a further call of this function, even
    // during that call, goes straight to drawing.
    if (g_nested++ == 0) {
        Call inner(L"inner");
        // Differs from the outer call's callback, so texts that leak from one call into the other
        // can be seen in the captions.
        inner.textId = noTexts;
        g_nestedResult = inner.run();
        g_nestedWord = inner.wordText();
    }
    // Uses the outer dialog's run function after the inner dialog has ended; the pixels arrive
    // only if the outer paint's state survived the inner call.
    return drawFirst(w, h, run);
}

TEST(WordvetCallers, PreviewFunctionThatOpensTheDialogAgain) {
    HostSession s;
    Call outer(L"outer");
    outer.draw1 = nestingPreview;
    g_nested = 0;
    // The first line answers the inner dialog, which opens while the outer one is still painting.
    // The second line is for the outer dialog: an empty word is refused, then "x" is typed, No is
    // clicked and OK accepted.
    s.feed(L"mfc 102 set 1000 nested ok\n"
           L"mfc 102 set 1000 \"\" ok\nmsgbox ok\nmfc 102 set 1000 x click 1008 ok\n");
    EXPECT_EQ(outer.run(), 1) << narrow(s.transcript());
    EXPECT_EQ(g_nestedResult, 1);
    // The inner word "inner" has length 5, so the six typed units of "nested" come back cut to
    // five.
    EXPECT_EQ(g_nestedWord, L"neste");
    EXPECT_EQ(outer.wordText(), L"x");
    EXPECT_EQ(outer.train, 0);
    // The outer call's texts after the inner call ended.
    ASSERT_EQ(s.messageBoxes().size(), 1u);
    EXPECT_EQ(s.messageBoxes()[0].caption, L"text 1069");
    // The inner dialog's record is expected first and the outer one's second, although the outer
    // call began earlier.
    ASSERT_EQ(zwResourceDialogRecords().size(), 2u);
    // The inner dialog had no texts; the outer one keeps its callback after it.
    EXPECT_EQ(zwResourceDialogRecords()[0].caption, L"Word Verification");
    const ZwResourceDialogRecord& r = zwResourceDialogRecords()[1];
    EXPECT_EQ(r.caption, L"text 102");
    // Both layers of the outer preview are whole after the inner dialog came and went.
    std::vector<COLORREF> want = modelPreview(
        RGB(0, 0, 0), {{&firstRuns(), RGB(255, 0, 0)}, {&secondRuns(), RGB(0, 255, 0)}});
    // Compares the preview pixel by pixel with the model, whose rows follow one another: column 10
    // of row 2 is element 2 * 528 + 10 = 1066. ASSERT ends the test at the first difference
    // instead of reporting thousands.
    for (int y = 0; y < kPreviewH; y++)
        for (int x = 0; x < kPreviewW; x++)
            ASSERT_EQ(r.canvas.at(kPreviewX + x, kPreviewY + y),
                      want[static_cast<size_t>(y) * kPreviewW + static_cast<size_t>(x)])
                << x << "," << y;
}

std::wstring g_appInside;
// Notes the current application's name when the caption's text is fetched, a moment that is surely
// inside the call. In mode 2 the caption has another id, and nothing would be noted.
const wchar_t* noteApplication(int id) {
    if (id == 102) g_appInside = AfxGetAppName();
    return allTexts(id);
}

// The name seen from the callback must be the library's, and once the call has returned it must be
// the host's again. Cancelling is enough here, since the texts are fetched as the dialog opens.
TEST(WordvetCallers, TheLibrarysApplicationDuringACallOnly) {
    HostSession s;
    Call c;
    c.textId = noteApplication;
    s.feed(L"mfc 102 cancel\n");
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(g_appInside, L"wordvet.dll");
    EXPECT_EQ(std::wstring(AfxGetAppName()), L"zwhost");
    EXPECT_EQ(dummyfunction(), 1);
}

} // namespace
