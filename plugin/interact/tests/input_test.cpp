// The input functions against scripted answers through the stand-in host: per function, the
// answers its row accepts and those it refuses (point, Enter, cancel, keyword in the table and
// not in it, a keyword the host cannot give back, an error), with the result, the output and
// the last input status; then the questions with an algorithm of their own.
#include "frametest.h"
#include "interact/input.h"
#include "interact/interactstate.h"
#include "interact/promptids.h"
#include "interact/vectoroutput.h"
#include "shippedprompts.h"

#include <cmath>
#include <functional>
#include <set>
#include <sstream>

namespace {

// The value differs from each status the tables below expect, so a row that expects kUntouched
// also shows that the call never wrote the status. A new status code of 77 would blind those rows.
constexpr int32_t kUntouched = 77; // the status every case starts from
constexpr double kPi = 3.14159265358979323846;

// The null entry ends the table, and its -1 is what the rows expect for an offered word missing
// from it, such as "Other". The table spells its words in capitals while the offered list has
// "Box", so the lookup must ignore case.
const KeywordEntry kTable[] = {{L"BOX", 0}, {L"YES", 1}, {L"NO", 2}, {nullptr, -1}};
// "Other" is offered but not in the table; the last word is longer than the host can give
// back into the input buffer.
const std::wstring kLongWord(kInputBufferChars + 50, L'L');
// One string holds all the words, separated by blanks. It is built from kLongWord at start-up,
// which works because objects in one source file are initialised in order of definition; kLongWord
// must stay above it. The rows type shortened words such as "y", "n", "o" and "b", so a new word
// with one of those initials would disturb them.
const std::wstring kKeywords = L"Box Yes No Other " + kLongWord;

// Gives each test a fresh host, reset interaction state, loaded tables and an open inch drawing.
// The state outlives a single call, which is why it is reset on both sides of a test.
class Input : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        InteractResetState();
        loadTables();
        // A fatal failure in SetUp makes the test framework skip the test body, so no question is
        // ever asked without a drawing.
        ASSERT_TRUE(newInchDrawing());
    }
    // Undoes SetUp in reverse order. It must also work when a test has already released the host,
    // as the last test here does.
    void TearDown() override {
        InteractResetState();
        FrameTest::TearDown();
    }
};

// What a call left: its result, a point or number it wrote, and the status.
struct Outcome {
    // An impossible result, so a helper that forgot to store the call's answer would fail its row
    // rather than pass as 0 or 1.
    int result = -1234;
    GeoPoint point = {-1, -1};
    double value = -1;
    int32_t status = kUntouched;
};

using Call = std::function<Outcome()>;

// The index starts at -9 and is copied back whatever the result, because -1 is a genuine answer
// here: "o" gives result 1 with value -1, while Enter leaves -9.
Outcome keywordChoice() {
    Outcome o;
    int32_t v = -9;
    o.result = GetKeywordChoice(kTable, kKeywords.c_str(), L"Choice: ", &v);
    o.value = v;
    return o;
}
// A null keyword list selects the path without keywords, although the table is still passed. The
// value stays at -1 because this question reports its keyword through the last input status
// instead.
Outcome pointOrKeyword(const wchar_t* keywords) {
    Outcome o;
    o.result = PromptPointOrKeyword(kTable, keywords, L"Point: ", &o.point);
    return o;
}
// The point question itself is handed in as a function, here zcedGetPoint. The undo flag starts at
// -1 and the rows expect 0 or 1, so the call has to write it on Enter, cancel and error too, not
// just after a point.
Outcome nextPoint(int32_t flags) {
    Outcome o;
    int32_t undo = -1;
    GeoPoint base = {1, 1};
    o.result = PromptNextPoint(flags, L"Next: ", zcedGetPoint, 1, &undo, &base, &o.point);
    o.value = undo;
    return o;
}
Outcome realOrKeyword() {
    Outcome o;
    o.result = GetRealOrKeyword(0, kTable, kKeywords.c_str(), L"Real: ", &o.value);
    return o;
}
// The maximum is fixed at 5 and the value preset to 1, so a row that ends without a size expects 1
// back. largerSide picks which side of the box is answered.
Outcome realOrBox(int32_t largerSide) {
    Outcome o;
    o.value = 1;
    o.result = GetRealOrBox(kTable, kKeywords.c_str(), L"Size: ", largerSide, 5, &o.value);
    return o;
}
// The preset is a parameter because its value changes the outcome of Enter: 2 is kept with result
// 1, while -1 gives RTKWORD. A real keyword also overwrites the preset with -1, which makes those
// two cases look alike to the caller.
Outcome distanceOrKeyword(double preset) {
    Outcome o;
    o.value = preset;
    o.result = GetDistanceOrKeyword(L"Distance: ", nullptr, &o.value, L"Box");
    return o;
}

Outcome basePoint() {
    Outcome o;
    o.result = GetBasePoint(&o.point);
    return o;
}
Outcome secondPoint() {
    Outcome o;
    GeoPoint base = {1, 1};
    o.result = GetSecondPoint(&base, &o.point);
    return o;
}
// The array has three coordinates and Outcome's point has two, so the third travels in value:
// "1,2,3" is checked as point (1, 2) and value 3. Enter returns 1 as well, with all three left at
// -1.
Outcome optionalPoint() {
    Outcome o;
    double p[3] = {-1, -1, -1};
    o.result = GetOptionalPoint(L"Point: ", p);
    o.point = {p[0], p[1]};
    o.value = p[2];
    return o;
}
// 0 GetPointWithDefault, 1 ...Status, 2 GetRequiredPointWithDefault; preset (8, 9).
Outcome pointWithDefault(int which) {
    Outcome o;
    double p[2] = {8, 9};
    const wchar_t* format = L"Point <%f,%f>: ";
    // The three variants differ in what Enter returns while the preset stays (8, 9): 1 for the
    // first, RTNONE for the second, 0 for the third. The format has two number places, one for
    // each preset coordinate.
    o.result = which == 0   ? GetPointWithDefault(format, p)
               : which == 1 ? GetPointWithDefaultStatus(format, p)
                            : GetRequiredPointWithDefault(format, p);
    o.point = {p[0], p[1]};
    return o;
}
Outcome distance() {
    Outcome o;
    o.value = 9;
    o.result = GetDistance(L"Distance: ", nullptr, &o.value);
    return o;
}
Outcome integer() {
    Outcome o;
    int32_t v = 9;
    o.result = GetInteger(0, L"Integer: ", &v);
    o.value = v;
    return o;
}
// Reports the length of the buffer instead of its text: "abc" gives 3, Enter empties it to 0, and
// a cancel leaves "preset" at 6. The pause never receives the buffer, so its rows expect 6 on both
// paths.
Outcome text(bool pause) {
    Outcome o;
    wchar_t buffer[16] = L"preset";
    o.result = pause ? PausePrompt(L"Press Enter: ") : GetString(0, L"Text: ", buffer, 16);
    o.value = (double)wcslen(buffer);
    return o;
}
// The point is asked first, yet a cancel at the angle must leave both outputs alone: that row
// expects (-1, -1) and 0.25. The outputs may therefore be written only once both answers are in.
Outcome pointAndAngle() {
    Outcome o;
    o.value = 0.25;
    o.result = GetPointAndAngle(&o.value, &o.point);
    return o;
}
// Distance is asked before angle, although the angle comes first among the arguments. Typing 3 and
// then 90 must give 3 + pi/2; taken the other way round, the sum would be 90 plus 3 degrees in
// radians. Two Enters keep 9 and 0.25, hence 9.25.
Outcome pointDistanceAngle() {
    Outcome o;
    double distance = 9;
    o.value = 0.25;
    o.result = GetPointDistanceAngle(&o.value, &distance, &o.point);
    o.value += distance; // both in one number: angle + distance
    return o;
}
Outcome rotationNoReference() {
    Outcome o;
    o.value = 0.25;
    o.result = GetRotationNoReference(&o.value, &o.point);
    return o;
}

// One scripted call and what it must leave behind. The answers are a borrowed pointer, so text
// that is not a literal has to outlive the table.
struct Row {
    const char* name;
    Call call;
    const wchar_t* answers;
    int result;
    int32_t status; // kUntouched: left alone
    GeoPoint point; // {-1, -1}: not written
    double value;   // -1: not written (or the value a row preset)
};

// Matches the starting point in Outcome; the two must change together, or rows that expect no
// point would fail.
const GeoPoint kNone = {-1, -1};

// Drives one table through all the helpers. In the answers a line break ends each entry, ^C is a
// cancel and ^E an error. A row with more answers than questions, such as "7\n4\n" against a
// maximum of 5, shows that the first was refused and the question asked again.
TEST_F(Input, EachRowTakesItsAnswersAndRefusesTheRest) {
    // These lambdas bind the arguments, so helpers with and without parameters fit the same Call
    // type.
    auto kc = [] { return keywordChoice(); };
    auto pk = [] { return pointOrKeyword(kKeywords.c_str()); };
    auto pp = [] { return pointOrKeyword(nullptr); };
    auto np = [] { return nextPoint(0); };
    auto npText = [] { return nextPoint(128); };
    auto rk = [] { return realOrKeyword(); };
    auto rb0 = [] { return realOrBox(0); };
    auto rb1 = [] { return realOrBox(1); };
    // The rows keep the pointer from c_str(), so this string must be declared before them and stay
    // unchanged until the loop is over.
    std::wstring longAnswer = kLongWord + L"\n";
    // The two box rows use sides of 3 and 5 with different corners: (0,0) to (3,5) answers the
    // smaller side, 3, and (10,10) to (7,5) the larger, 5. The second box is drawn towards the
    // lower left, so the lengths must come out positive.
    const Row rows[] = {
        // GetKeywordChoice sets the status on success too; Enter, cancel: 101, 100.
        {"choice-in-table", kc, L"y\n", 1, 1, kNone, 1},
        {"choice-not-in-table", kc, L"o\n", 1, -1, kNone, -1},
        {"choice-enter", kc, L"\n", 0, 101, kNone, -9},
        {"choice-cancel", kc, L"^C\n", 0, 100, kNone, -9},
        {"choice-error", kc, L"^E\n", 0, kUntouched, kNone, -9},
        {"choice-unreadable", kc, longAnswer.c_str(), 0, kUntouched, kNone, -9},
        // PromptPointOrKeyword with keywords: a keyword always answers 0 with its value.
        {"pk-point", pk, L"3,4\n", 1, kUntouched, {3, 4}, -1},
        {"pk-enter", pk, L"\n", 0, 101, kNone, -1},
        {"pk-cancel", pk, L"^C\n", 0, 100, kNone, -1},
        {"pk-keyword", pk, L"n\n", 0, 2, kNone, -1},
        {"pk-keyword-box", pk, L"b\n", 0, 0, kNone, -1},
        {"pk-keyword-not-in-table", pk, L"other\n", 0, -1, kNone, -1},
        {"pk-unreadable", pk, longAnswer.c_str(), 0, 102, kNone, -1},
        {"pk-error", pk, L"^E\n", 0, kUntouched, kNone, -1},
        // ... and without keywords.
        {"pp-point", pp, L"-2,7.5\n", 1, kUntouched, {-2, 7.5}, -1},
        {"pp-enter", pp, L"\n", 0, 101, kNone, -1},
        {"pp-cancel", pp, L"^C\n", 0, 100, kNone, -1},
        {"pp-error", pp, L"^E\n", 0, kUntouched, kNone, -1},
        // PromptNextPoint: a cancel at a follow-on point is 102; undo answers 1.
        {"next-point", np, L"5,6\n", 1, kUntouched, {5, 6}, 0},
        {"next-undo", np, L"u\n", 1, kUntouched, kNone, 1},
        {"next-enter", np, L"\n", 0, 101, kNone, 0},
        {"next-cancel", np, L"^C\n", 0, 102, kNone, 0},
        {"next-error", np, L"^E\n", 0, kUntouched, kNone, 0},
        {"next-unreadable", npText, longAnswer.c_str(), 0, 102, kNone, 0},
        // GetRealOrKeyword.
        {"real-number", rk, L"2.5\n", 1, kUntouched, kNone, 2.5},
        {"real-enter", rk, L"\n", 0, 101, kNone, -1},
        {"real-cancel", rk, L"^C\n", 0, 100, kNone, -1},
        {"real-keyword", rk, L"yes\n", 0, 1, kNone, -1},
        {"real-keyword-not-in-table", rk, L"oth\n", 0, -1, kNone, -1},
        {"real-unreadable", rk, longAnswer.c_str(), 0, 102, kNone, -1},
        {"real-error", rk, L"^E\n", 0, kUntouched, kNone, -1},
        // GetRealOrBox: a number (3), a box side (0), the maximum asked again.
        {"box-smaller-side", rb0, L"b\n0,0\n3,5\n", 1, 0, kNone, 3},
        {"box-larger-side", rb1, L"b\n10,10\n7,5\n", 1, 0, kNone, 5},
        {"box-number", rb0, L"4.5\n", 1, 3, kNone, 4.5},
        {"box-above-maximum", rb0, L"7\n4\n", 1, 3, kNone, 4},
        {"box-other-keyword", rb0, L"y\n", 0, 1, kNone, 1},
        {"box-enter", rb0, L"\n", 0, 101, kNone, 1},
        {"box-cancel", rb0, L"^C\n", 0, 100, kNone, 1},
        {"box-corner-cancelled", rb0, L"b\n0,0\n^C\n", 0, kUntouched, kNone, 1},
        {"box-unreadable", rb0, longAnswer.c_str(), 0, 102, kNone, 1},
        {"box-error", rb0, L"^E\n", 0, kUntouched, kNone, 1},
        // GetDistanceOrKeyword: a keyword, and Enter over a preset of exactly -1, answer -5005.
        {"dist-typed", [] { return distanceOrKeyword(2); }, L"4\n", 1, kUntouched, kNone, 4},
        {"dist-keyword", [] { return distanceOrKeyword(2); }, L"b\n", RTKWORD, kUntouched, kNone,
         -1},
        {"dist-enter-minus-one", [] { return distanceOrKeyword(-1); }, L"\n", RTKWORD, kUntouched,
         kNone, -1},
        {"dist-enter-keeps", [] { return distanceOrKeyword(2); }, L"\n", 1, kUntouched, kNone, 2},
        {"dist-cancel", [] { return distanceOrKeyword(2); }, L"^C\n", 0, kUntouched, kNone, 2},
        {"forwarder",
         [] {
             // Expects the same as the pk-keyword-box row: result 0, with the table value of BOX,
             // also 0, in the status. The two zeros mean different things.
             Outcome o;
             o.result = GetPointOrKeyword(kTable, L"Box", L"Point: ", &o.point);
             return o;
         },
         L"b\n", 0, 0, kNone, -1},
        {"real-no-zero",
         [] {
             // With flag 2 the host refuses zero, so the answer 0 is consumed and the question
             // repeated until 2 arrives.
             Outcome o;
             o.result = GetReal(2, L"Real: ", &o.value);
             return o;
         },
         L"0\n2\n", 1, kUntouched, kNone, 2},
        {"real-text-without-table",
         [] {
             // Flag 128 lets free text through a number question. With no table to look it up in,
             // the text ends the question with result 0 and status -1, like a word missing from a
             // table.
             Outcome o;
             o.result = GetReal(128, L"Real: ", &o.value);
             return o;
         },
         L"abc\n", 0, -1, kNone, -1},
        // The plain questions leave the status alone on every path.
        {"base-point", basePoint, L"3,4\n", 1, kUntouched, {3, 4}, -1},
        // Enter ends a base point question rather than asking again.
        {"base-point-enter", basePoint, L"\n", 0, kUntouched, kNone, -1},
        {"base-point-cancel", basePoint, L"^C\n", 0, kUntouched, kNone, -1},
        {"base-point-error", basePoint, L"^E\n", 0, kUntouched, kNone, -1},
        {"second-point", secondPoint, L"3,4\n", 1, kUntouched, {3, 4}, -1},
        {"second-point-enter", secondPoint, L"\n", 0, kUntouched, kNone, -1},
        {"second-point-cancel", secondPoint, L"^C\n", 0, kUntouched, kNone, -1},
        {"optional-point", optionalPoint, L"1,2,3\n", 1, kUntouched, {1, 2}, 3},
        {"optional-point-enter", optionalPoint, L"\n", 1, kUntouched, kNone, -1},
        {"optional-point-cancel", optionalPoint, L"^C\n", 0, kUntouched, kNone, -1},
        {"default-point", [] { return pointWithDefault(0); }, L"5,6\n", 1, kUntouched, {5, 6}, -1},
        {"default-point-enter",
         [] { return pointWithDefault(0); },
         L"\n",
         1,
         kUntouched,
         {8, 9},
         -1},
        {"default-point-cancel",
         [] { return pointWithDefault(0); },
         L"^C\n",
         0,
         kUntouched,
         {8, 9},
         -1},
        {"default-status-enter",
         [] { return pointWithDefault(1); },
         L"\n",
         RTNONE,
         kUntouched,
         {8, 9},
         -1},
        {"default-status-point",
         [] { return pointWithDefault(1); },
         L"5,6\n",
         1,
         kUntouched,
         {5, 6},
         -1},
        {"required-default-enter",
         [] { return pointWithDefault(2); },
         L"\n",
         0,
         kUntouched,
         {8, 9},
         -1},
        {"required-default-point",
         [] { return pointWithDefault(2); },
         L"5,6\n",
         1,
         kUntouched,
         {5, 6},
         -1},
        {"distance", distance, L"4\n", 1, kUntouched, kNone, 4},
        {"distance-not-negative", distance, L"-1\n2\n", 1, kUntouched, kNone, 2},
        {"distance-enter", distance, L"\n", 1, kUntouched, kNone, 9},
        {"distance-cancel", distance, L"^C\n", 0, kUntouched, kNone, 9},
        {"integer", integer, L"7\n", 1, kUntouched, kNone, 7},
        {"integer-enter", integer, L"\n", 1, kUntouched, kNone, 9},
        {"integer-cancel", integer, L"^C\n", 0, kUntouched, kNone, 9},
        {"string", [] { return text(false); }, L"abc\n", 1, kUntouched, kNone, 3},
        {"string-enter", [] { return text(false); }, L"\n", 1, kUntouched, kNone, 0},
        {"string-cancel", [] { return text(false); }, L"^C\n", 0, kUntouched, kNone, 6},
        {"pause-enter", [] { return text(true); }, L"\n", 1, kUntouched, kNone, 6},
        {"pause-cancel", [] { return text(true); }, L"^C\n", 0, kUntouched, kNone, 6},
        {"point-and-angle", pointAndAngle, L"1,1\n90\n", 1, kUntouched, {1, 1}, kPi / 2},
        {"point-and-angle-enter", pointAndAngle, L"1,1\n\n", 1, kUntouched, {1, 1}, 0.25},
        {"point-and-angle-cancel", pointAndAngle, L"1,1\n^C\n", 0, kUntouched, kNone, 0.25},
        {"point-distance-angle",
         pointDistanceAngle,
         L"2,2\n3\n90\n",
         1,
         kUntouched,
         {2, 2},
         3 + kPi / 2},
        {"point-distance-angle-enter",
         pointDistanceAngle,
         L"2,2\n\n\n",
         1,
         kUntouched,
         {2, 2},
         9.25},
        {"point-distance-angle-cancel", pointDistanceAngle, L"2,2\n3\n^C\n", 0, kUntouched, kNone,
         9.25},
        {"rotation-no-reference",
         rotationNoReference,
         L"1,1\n30\n",
         1,
         kUntouched,
         {1, 1},
         kPi / 6},
        {"rotation-no-reference-enter",
         rotationNoReference,
         L"1,1\n\n",
         1,
         kUntouched,
         {1, 1},
         0.25},
        {"rotation-no-reference-error", rotationNoReference, L"1,1\n^E\n", 0, kUntouched, kNone,
         0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The status survives from one call to the next, so without this line a row could pass on
        // what an earlier row left.
        SetLastInputStatus(kUntouched);
        host->feed(row.answers);
        Outcome o = row.call();
        EXPECT_EQ(o.result, row.result);
        EXPECT_EQ(GetLastInputStatus(), row.status);
        // Exact comparison is sound here because the typed coordinates, such as 7.5, and the -1
        // marker have exact binary forms.
        EXPECT_EQ(o.point.x, row.point.x);
        EXPECT_EQ(o.point.y, row.point.y);
        // Either side differing from -1 brings the comparison in, so a value written where the row
        // expects none still fails. The tolerance covers angles converted from degrees to radians.
        if (row.value != -1 || o.value != -1) {
            EXPECT_NEAR(o.value, row.value, 1e-12);
        }
        // Every answer was taken: nothing leaks into the next row.
        host->feed(L"^C\n");
        // Asks one more question to find leftovers. If the row had left a number unread, this call
        // would take that number and return RTNORM instead of RTCAN; if all was taken, it meets
        // the cancel just queued.
        double probe = 0;
        EXPECT_EQ(zcedGetReal(L"", &probe), RTCAN);
    }
}

// Turns each entry of the shared prompt list into a name, number and use. The # operator makes the
// constant's own name into the text, so a prompt added to the list is checked without touching
// this test.
#define INTERACT_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kInteractPrompts[] = {INTERACT_MAIN_PROMPTS(INTERACT_PROMPT_ROW)};
#undef INTERACT_PROMPT_ROW

// Uses no fixture, since it asks no question and needs no drawing.
TEST(ShippedPrompts, EveryPromptOfTheInteractionLayerIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kInteractPrompts, std::size(kInteractPrompts));
}

// The value 2 is what SetUp's reset leaves, so it has to be read before anything here sets the
// status or asks a question.
TEST_F(Input, StatusStartsAtTwoAndIsReadThroughThePointerToo) {
    EXPECT_EQ(GetLastInputStatus(), 2);
    SetLastInputStatus(101);
    int32_t out = 0;
    EXPECT_EQ(GetLastInputStatus(&out), 101);
    EXPECT_EQ(out, 101);
}

// With a maximum of 5, the answers 7 and 6 are refused and 5 is accepted, so the limit itself is
// allowed and the message must appear exactly twice.
TEST_F(Input, AboveTheMaximumPrintsPromptNineEachTime) {
    host->feed(L"7\n6\n5\n");
    double v = 0;
    EXPECT_EQ(GetRealOrBox(kTable, L"Box", L"Size: ", 0, 5, &v), 1);
    EXPECT_EQ(v, 5);
    // The message names the maximum.
    wchar_t text[256];
    // The prompt serves as the format string and gets a double, so its text must contain a
    // matching floating-point place. Building the line this way keeps the test independent of the
    // prompt's wording.
    swprintf(text, 256, GetPrompt(kPromptValueAboveMaximum), 5.0);
    std::string t = transcript(), nine = narrow(text);
    EXPECT_NE(nine.find('5'), std::string::npos);
    // The first position must be confirmed before searching on: npos + 1 wraps to 0, and the next
    // search would start over from the beginning. The searches after it require a second match and
    // rule out a third.
    size_t first = t.find(nine);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(t.find(nine, first + 1), std::string::npos);
    EXPECT_EQ(t.find(nine, t.find(nine, first + 1) + 1), std::string::npos);
}

TEST_F(Input, DisplacementWithEnterAtTheSecondPointIsTheFirstPointFromTheOrigin) {
    // Both points start at (9, 9), so a base of (0, 0) can only have been written by the call.
    GeoPoint base = {9, 9}, second = {9, 9};
    host->feed(L"1,2\n\n");
    EXPECT_EQ(GetDisplacement(&base, &second), 1);
    EXPECT_EQ(base.x, 0);
    EXPECT_EQ(base.y, 0);
    EXPECT_EQ(second.x, 1);
    EXPECT_EQ(second.y, 2);
    host->feed(L"1,2\n4,6\n");
    EXPECT_EQ(GetDisplacement(&base, &second), 1);
    EXPECT_EQ(base.x, 1);
    EXPECT_EQ(second.y, 6);
    host->feed(L"1,2\n^C\n");
    EXPECT_EQ(GetDisplacement(&base, &second), 0);
    // Enter at the base point ends the question; the next answer is left for what follows.
    host->feed(L"\n3,3\n");
    EXPECT_EQ(GetDisplacement(&base, &second), 0);
    wchar_t rest[64];
    // Reading the left-over answer as a string proves that Enter alone was consumed, and also
    // empties the queue.
    EXPECT_EQ(zcedGetString(0, L"", rest, 64), RTNORM);
    EXPECT_EQ(std::wstring(rest), L"3,3");
}

// Sizes by corners are differences from the first corner: (1,1) to (4,-2) gives 4 - 1 = 3 and -2 -
// 1 = -3. Callers must therefore expect negative sizes on this path.
TEST_F(Input, RectangleSizeByCornersOrTypedSides) {
    struct Case {
        const char* name;
        const wchar_t* answers;
        int result;
        double width, height;
        bool askedHeight;
    } cases[] = {
        {"corners keep their signs", L"1,1\n4,-2\n", 1, 3, -3, false},
        {"typed width then height", L"3\n5\n", 1, 3, 5, true},
        {"typed zero asks nothing more", L"0\n", 0, -1, -1, false},
        {"text converting to zero", L"abc\n", 0, -1, -1, false},
        {"cancel at the other corner", L"1,1\n^C\n", 0, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check for the height question searches the whole transcript, so a "Height: " from
        // the previous case would otherwise count for this one.
        host->clearTranscript();
        host->feed(c.answers);
        double width = -1, height = -1;
        int byCorners = -1;
        EXPECT_EQ(
            GetRectangleSize(L"Corner: ", L"Other: ", L"Height: ", &width, &height, &byCorners),
            c.result);
        // The sizes are compared on success only; the -1 entries in the refused cases are fillers.
        if (c.result) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(byCorners, c.askedHeight ? 0 : 1);
        }
        EXPECT_EQ(transcript().find("Height: ") != std::string::npos, c.askedHeight);
    }
    host->feed(L"1,1\n^C\n");
    double w = 0, h = 0;
    SetLastInputStatus(kUntouched);
    EXPECT_EQ(GetRectangleSize(L"Corner: ", L"Other: ", L"Height: ", &w, &h), 0);
    // A cancel at the second corner gives 102, as at other follow-on points, whereas 100 stands
    // for a cancel at a first question.
    EXPECT_EQ(GetLastInputStatus(), 102);
}

// Multiples of 90 degrees are removed until the angle lies above -45 and up to 45: 135 becomes 45,
// 136 becomes -44, and 225 becomes 45. The upper limit belongs to the range, the lower does not.
TEST_F(Input, SkewAngleFoldsTheLineDirection) {
    struct Case {
        double degrees, expected;
    } cases[] = {{100, 10}, {135, 45}, {136, -44}, {0, 0},     {45, 45}, {46, -44},
                 {90, 0},   {180, 0},  {225, 45},  {-10, -10}, {270, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        double a = c.degrees * kPi / 180;
        std::wostringstream answers;
        // Seventeen digits carry a double through text without loss. The stream's default of six
        // would shift the typed point enough to miss the 1e-9 degree tolerance.
        answers.precision(17);
        answers << L"2,3\n" << 2 + 10 * std::cos(a) << L"," << 3 + 10 * std::sin(a) << L"\n";
        host->feed(answers.str());
        double angle = 99;
        ASSERT_EQ(GetSkewAngle(&angle), 1);
        EXPECT_NEAR(angle * 180 / kPi, c.expected, 1e-9);
    }
}

// The calls share angle and base, so their order matters: the Enter step has to find the pi/2 left
// by the first call. Angles are typed in degrees and returned in radians.
TEST_F(Input, RotationDirectOrByReference) {
    double angle = 0.5;
    GeoPoint base = {0, 0};
    host->feed(L"1,1\n90\n");
    EXPECT_EQ(GetRotation(&angle, &base, 1), 1);
    EXPECT_NEAR(angle, kPi / 2, 1e-12);
    EXPECT_EQ(base.x, 1);
    // Enter keeps the angle.
    host->feed(L"2,2\n\n");
    EXPECT_EQ(GetRotation(&angle, &base, 1), 1);
    EXPECT_NEAR(angle, kPi / 2, 1e-12);
    // Reference 300 degrees, new 30: the difference goes counter-clockwise, 90 degrees.
    host->feed(L"0,0\nr\n300\n30\n");
    EXPECT_EQ(GetRotation(&angle, &base, 1), 1);
    EXPECT_NEAR(angle * 180 / kPi, 90, 1e-9);
    // Without the reference option the keyword is not offered.
    host->feed(L"0,0\nr\n^C\n");
    EXPECT_EQ(GetRotation(&angle, &base, 0), 0);
}

TEST_F(Input, ScaleFactorsTypedOrByReference) {
    GeoPoint base = {0, 0};
    double sx = 1, sy = 1;
    // A factor of 0 is refused with prompt 44; then 2,3.
    host->feed(L"1,1\n0,2\n2,3\n");
    EXPECT_EQ(GetScaleFactors(&base, &sx, &sy), 1);
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 3);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptInvalidValue))), std::string::npos);
    // Reference corner (3,5) from base (1,1), new corner (5,3): 4/2 and 2/4.
    host->feed(L"1,1\nr\n3,5\n5,3\n");
    EXPECT_EQ(GetScaleFactors(&base, &sx, &sy), 1);
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 0.5);
    EXPECT_EQ(base.x, 1);
    // Enter keeps the factors; cancel ends with 0.
    host->feed(L"0,0\n\n");
    EXPECT_EQ(GetScaleFactors(&base, &sx, &sy), 1);
    EXPECT_EQ(sx, 2);
    host->feed(L"0,0\n^C\n");
    EXPECT_EQ(GetScaleFactors(&base, &sx, &sy), 0);
}

// The screen as the display log leaves it: vectors drawn with colour -1 toggle.
std::set<std::wstring> vectorsOnScreen(const std::vector<std::wstring>& log) {
    std::set<std::wstring> shown;
    for (const std::wstring& line : log) {
        std::wistringstream in(line);
        std::wstring kind, from, to;
        int colour = 0;
        in >> kind >> from >> to >> colour;
        if (kind != L"grdraw") continue;
        // The smaller end text goes first, so a side drawn back from its end to its start gets the
        // same key and cancels the earlier one.
        std::wstring key = from < to ? from + L" " + to : to + L" " + from;
        // A vector in colour -1 is removed only if already shown; the first drawing adds it. Any
        // other colour leaves it visible however often it is drawn.
        if (colour == -1 && shown.count(key))
            shown.erase(key);
        else
            shown.insert(key);
    }
    return shown;
}

TEST_F(Input, TempRectangleDrawnTwiceByInversionLeavesNothing) {
    GeoPoint a = {1, 2}, b = {4, 6};
    // The display log is not cleared between the two drawings, so the second evaluation replays
    // all eight vectors and the pairs must cancel.
    EXPECT_EQ(DrawTempRectangle(&a, &b, -1, 0), RTNORM);
    EXPECT_EQ(vectorsOnScreen(host->displayLog()).size(), 4u);
    EXPECT_EQ(DrawTempRectangle(&a, &b, -1, 0), RTNORM);
    EXPECT_TRUE(vectorsOnScreen(host->displayLog()).empty());
    // The four sides in order a -> (b.x, a.y) -> b -> (a.x, b.y) -> a.
    std::vector<std::wstring> first(host->displayLog().end() - 4, host->displayLog().end());
    EXPECT_EQ(first[0], L"grdraw 1,2 4,2 -1 0");
    EXPECT_EQ(first[1], L"grdraw 4,2 4,6 -1 0");
    EXPECT_EQ(first[2], L"grdraw 4,6 1,6 -1 0");
    EXPECT_EQ(first[3], L"grdraw 1,6 1,2 -1 0");
}

TEST(InputGeometry, ArcStartMiddleEnd) {
    // The middle lies half the counter-clockwise sweep after the start: 350 to 10 sweeps 20 and
    // gives 0, while 90 to 0 sweeps 270 and gives 225. Equal angles count as a full circle, so 30
    // to 30 gives 210.
    struct Case {
        double start, end, middle; // degrees
    } cases[] = {{350, 10, 0}, {0, 90, 45}, {90, 0, 225}, {30, 30, 210}, {0, 0, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        GeoArc arc = {10, 20, 2, c.start * kPi / 180, c.end * kPi / 180};
        GeoPoint s, m, e;
        EXPECT_EQ(GetArcStartMidEnd(&arc, &s, &m, &e), 1);
        double expected = c.middle * kPi / 180;
        // Comparing positions rather than angles lets a middle of 360 degrees count as 0.
        EXPECT_NEAR(m.x, 10 + 2 * std::cos(expected), 1e-12);
        EXPECT_NEAR(m.y, 20 + 2 * std::sin(expected), 1e-12);
        EXPECT_NEAR(s.x, 10 + 2 * std::cos(arc.stangle), 1e-12);
        EXPECT_NEAR(e.y, 20 + 2 * std::sin(arc.endangle), 1e-12);
    }
}

// Pixel rows grow downwards, so y is turned over: (0, -1) lies above the start and gives pi/2, and
// (1, 1) gives 7 pi/4. Two equal points answer pi/2.
TEST(InputGeometry, PixelAngleWithRowsDownwards) {
    struct Case {
        GeoPoint to;
        double expected;
    } cases[] = {
        {{1, 0}, 0},       {{0, -1}, kPi / 2},    {{-1, 0}, kPi},         {{0, 1}, 3 * kPi / 2},
        {{0, 0}, kPi / 2}, {{1, 1}, 7 * kPi / 4}, {{-1, -1}, 3 * kPi / 4}};
    GeoPoint from = {0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        double a = PixelAngleTo(&from, &c.to);
        EXPECT_NEAR(a, c.expected, 1e-12);
        // The result stays in the half-open range from 0 to 2 pi, so no direction has two values.
        EXPECT_GE(a, 0);
        EXPECT_LT(a, 2 * kPi);
    }
}

TEST_F(Input, EntityErrorNamesTheTypeThenTheReason) {
    PrintEntityError(L"ARC", L"bad radius");
    std::string t = transcript();
    std::string expected = narrow(GetPrompt(kPromptEntityNotCreated));
    // Fills the prompt's first %s by hand. If the prompt lost that place, replace would throw on
    // the npos position and the test would fail.
    expected.replace(expected.find("%s"), 2, "ARC");
    size_t at = t.find(expected);
    ASSERT_NE(at, std::string::npos);
    // The search starts where the type message was found, so a reason printed before it does not
    // count.
    EXPECT_NE(t.find("bad radius", at), std::string::npos);
}

// Text sent to the command line answers the question waiting as if typed, the blank after it
// ending the answer, in front of answers already queued; without a host it goes nowhere.
TEST_F(Input, TextSentToTheCommandLineAnswersTheWaitingQuestion) {
    // The answer 7,8 is queued first but must be read second, which shows that sent text goes
    // ahead of the queue without discarding it.
    host->feed(L"7,8\n");
    EXPECT_EQ(SendCommandLineText(L"12.5,-3"), 1);
    double point[3] = {};
    ASSERT_EQ(zcedGetPoint(nullptr, L"Point: ", point), RTNORM);
    EXPECT_EQ(point[0], 12.5);
    EXPECT_EQ(point[1], -3);
    ASSERT_EQ(zcedGetPoint(nullptr, L"Point: ", point), RTNORM);
    EXPECT_EQ(point[0], 7);
    // Releases the host for the last check, so nothing after this in the test may use it.
    host.reset();
    EXPECT_EQ(SendCommandLineText(L"1,1"), 0);
}

} // namespace
