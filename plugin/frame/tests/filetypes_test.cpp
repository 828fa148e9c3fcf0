// The dialogs' file type tables and the fixed format mappings, as table cases: what each
// look-up answers for a match, for the first of two matches, for case and for no match.
#include "frame/filetypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Flattening a table to one string lets a single comparison cover the count, the order and three
// fields of each entry. The order matters because look-ups by extension take the first match, so
// swapping the three tif rows of the bitonal table would change their answer.
TEST(FileTypes, TablesHoldTheirTypesInFilterOrder) {
    struct Row {
        const char* name;
        const CFileTypeTable* table;
        std::wstring types; // "extension:code:group" of every entry
    };
    auto listed = [](const CFileTypeTable* t) {
        std::wstring out;
        for (int i = 0; i < t->Count(); i++) {
            const FileTypeEntry& e = t->Entries()[i];
            out += std::wstring(e.extension) + L":" + std::to_wstring(e.code) + L":" +
                   std::to_wstring(e.group) + L" ";
        }
        return out;
    };
    const Row rows[] = {
        {"bitonal", GetBitonalFileTypes(), L"tif:10:1 tif:22:2 tif:23:3 cg4:6:4 "},
        {"image open", GetImageOpenFileTypes(), L"tif:0:1 tiff:0:1 bmp:0:2 dib:0:2 "},
        {"image save", GetImageSaveFileTypes(), L"tif:1:1 bmp:15:2 dib:15:2 rle:15:2 "},
        {"colour", GetColorSaveFileTypes(), L"tif:1:1 bmp:15:2 dib:15:2 rle:15:2 png:14:3 "},
        {"colour jpeg", GetColorSaveFileTypesJpeg(),
         L"tif:1:1 bmp:15:2 dib:15:2 rle:15:2 png:14:3 jpg:13:4 "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(listed(r.table), r.types);
        // Index Count() is one past the last type and still readable: the tables close with an end
        // entry, whose description is null. For the bitonal table that is Entries()[4].
        EXPECT_EQ(r.table->Entries()[r.table->Count()].description, nullptr);
    }
}

// An extension alone reaches just the first tif entry, code 10; the later ones, 22 and 23, are
// found by code or by group. A miss gives 0 from CodeOfExtension and CodeOfGroup, but -1 from the
// look-ups of a group or an index.
TEST(FileTypes, LookUpsTakeTheFirstMatchAndIgnoreCaseOfExtensions) {
    const CFileTypeTable* b = GetBitonalFileTypes();
    EXPECT_EQ(b->CodeOfExtension(L"TIF"), 10);
    EXPECT_EQ(b->CodeOfExtension(L"Cg4"), 6);
    EXPECT_EQ(b->CodeOfExtension(L"png"), 0);
    EXPECT_EQ(b->CodeOfExtension(nullptr), 0);
    // The image open table gives tif the code 0, so 0 cannot always mean "not found"; this
    // variant's -1 can be told apart from it.
    EXPECT_EQ(b->CodeOfExtensionOrNone(L"png"), -1);
    EXPECT_EQ(b->GroupOfExtension(L"cg4"), 4);
    EXPECT_EQ(b->GroupOfExtension(L"tiff"), -1);
    EXPECT_EQ(b->CodeOfGroup(3), 23);
    EXPECT_EQ(b->CodeOfGroup(5), 0);
    EXPECT_STREQ(b->ExtensionOfGroup(4), L"cg4");
    EXPECT_EQ(b->ExtensionOfGroup(0), nullptr);
    EXPECT_EQ(b->GroupOfCode(22), 2);
    EXPECT_EQ(b->GroupOfCode(-1), -1); // the end entry's code is no entry
    // Indices count from 0 and groups from 1: code 6 is in group 4 at index 3.
    EXPECT_EQ(b->IndexOfCode(6), 3);
    EXPECT_EQ(b->IndexOfCode(5), -1);

    const CFileTypeTable* c = GetColorSaveFileTypes();
    EXPECT_EQ(c->GroupOfExtension(L"RLE"), 2);
    EXPECT_EQ(c->GroupOfCode(15), 2); // the first of the three bitmap entries
    EXPECT_EQ(GetImageOpenFileTypes()->GroupOfExtension(L"TIFF"), 1);
}

TEST(FileTypes, CodeAtAndCopiesStayWithinTheTable) {
    const CFileTypeTable* b = GetBitonalFileTypes();
    ASSERT_EQ(b->Count(), 4);
    EXPECT_EQ(b->CodeAt(0), 10);
    EXPECT_EQ(b->CodeAt(3), 6);
    EXPECT_EQ(b->CodeAt(-1), -1);
    EXPECT_EQ(b->CodeAt(4), -1);
    EXPECT_EQ(b->CodeAtOrZero(4), 0);
    EXPECT_EQ(b->CodeAtOrZero(-7), 0);

    // The save-format dialogs fill their lists this way until the code is -1.
    std::wstring listed;
    // The description is fetched by code, not by index, so this listing needs distinct codes. In
    // the colour table bmp, dib and rle share 15, and three calls with 15 could not tell them
    // apart.
    for (int i = 0; b->CodeAt(i) != -1; i++) {
        // Set afresh on each pass, so a call that returned 1 without writing would show up as
        // "unchanged" in the list.
        wchar_t text[64] = L"unchanged";
        ASSERT_EQ(b->DescriptionOfCode(b->CodeAt(i), text, 64), 1);
        listed += std::wstring(text) + L";";
    }
    EXPECT_EQ(listed, L"Tagged Image File Format (TIF);Uncompressed tiff (TIF);G3 tiff (TIF);"
                      L"CALS CCITT G4 (CG4);");

    wchar_t text[8] = L"keep";
    // A miss leaves the buffer alone, so a caller's preset text survives.
    EXPECT_EQ(b->DescriptionOfCode(99, text, 8), 0);
    EXPECT_STREQ(text, L"keep");
    EXPECT_EQ(b->ExtensionOfCode(6, text, 8), 1);
    EXPECT_STREQ(text, L"cg4");
    // The size counts the terminator: 8 leaves room for seven characters, "Tagged " with its
    // blank. The result is still 1, so the cut is not reported.
    EXPECT_EQ(b->DescriptionOfCode(10, text, 8), 1); // cut to the buffer, terminated
    EXPECT_STREQ(text, L"Tagged ");

    CFileTypeTable empty(nullptr);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.CodeAt(0), -1);
    EXPECT_EQ(empty.ExtensionOfGroup(1), nullptr);
}

TEST(FileTypes, FixedMappings) {
    struct TypeRow {
        const wchar_t* extension;
        const wchar_t* type; // null: none
    };
    const TypeRow types[] = {
        {L"fli", L"FLIC"},  {L"Tif", L"TIFF"},  {L"dib", nullptr}, {L"tiff", nullptr},
        {L"CAL", L"CALS1"}, {L"nkk", L"CALS1"}, {L"img", L"ZEL"},  {L"rnl", L"ZEL"},
        {L"jpg", L"JFIF"},  {L"tga", L"TGA"},   {L"", nullptr},    {nullptr, nullptr},
    };
    for (const TypeRow& r : types) {
        SCOPED_TRACE(testing::Message() << (r.extension ? r.extension : L"(null)"));
        if (r.type)
            EXPECT_STREQ(HostImageTypeOfExtension(r.extension), r.type);
        else
            EXPECT_EQ(HostImageTypeOfExtension(r.extension), nullptr);
    }

    // A choice outside 1 to 5 gets code 1, the same as choice 3.
    const int tiff[][2] = {{1, 4}, {2, 5}, {3, 1}, {4, 6}, {5, 7}, {0, 1}, {-1, 1}, {6, 1}};
    for (const auto& r : tiff)
        EXPECT_EQ(TiffWriterCode(r[0]), r[1]) << r[0];
    // A code without a choice of its own gives 3, so a round trip that starts from a code can
    // change it: 12 gives 3, which gives back 1.
    const int inverse[][2] = {{4, 1}, {5, 2}, {6, 4}, {7, 5}, {1, 3}, {12, 3}, {0, 3}};
    for (const auto& r : inverse)
        EXPECT_EQ(TiffChoiceOfWriterCode(r[0]), r[1]) << r[0];
    for (int choice = 1; choice <= 5; choice++) // the two are inverse over the choices
        EXPECT_EQ(TiffChoiceOfWriterCode(TiffWriterCode(choice)), choice);
    // The keys 6, 10, 22 and 23 are the bitonal table's codes. Unknown formats get 1, which is
    // also the answer for 22.
    const int formats[][2] = {{6, 12}, {10, 5}, {23, 4}, {22, 1}, {0, 1}, {5, 1}};
    for (const auto& r : formats)
        EXPECT_EQ(HostWriterCodeOfFormat(r[0]), r[1]) << r[0];
}

} // namespace
