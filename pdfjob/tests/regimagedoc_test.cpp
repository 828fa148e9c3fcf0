// regimagedoc_test.cpp - the PDF job's registry hand-over on a scratch registry store: the
// 780-byte read limit at its edge, reads that leave the text alone, deletion, creation of the
// key, and a store that cannot be opened.
#include "pdfjob/regimagedoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Each test gets a fresh directory and points the registry at a store path inside it. The store
// file itself is not created here, so a test starts without the job's key.
struct RegistryImageDoc : ::testing::Test {
    std::string dir, store;
    void SetUp() override {
        char tmpl[] = "/tmp/pdfjob_test_XXXXXX";
        dir = mkdtemp(tmpl);
        store = dir + "/registry";
        setenv("ZWHOST_REGISTRY", store.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZWHOST_REGISTRY");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
};

TEST_F(RegistryImageDoc, ReadsUpTo389CharactersAndCountsLongerAsMissing) {
    struct Case {
        const char* what;
        std::wstring text;
        bool readable;
    } cases[] = {
        {"empty", L"", true},
        {"short", L"abc", true},
        {"non-ASCII", L"/scans/Pl\u00e4ne \u65e5\u672c/\U0001F600.tif", true},
        {"389 characters (780 bytes)", std::wstring(389, L'x'), true},
        {"390 characters (782 bytes)", std::wstring(390, L'y'), false},
        {"1039 characters", std::wstring(1039, L'z'), false},
    };
    // Two objects, so the value is read through a different key handle from the one that wrote it.
    CZelRegistryImageDoc writer, reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writer.WriteValue(L"PDF", c.text));
        std::wstring out = L"unchanged";
        EXPECT_EQ(reader.ReadValue(L"PDF", out), c.readable);
        EXPECT_EQ(out, c.readable ? c.text : L"unchanged");
    }
    std::wstring out = L"unchanged";
    EXPECT_FALSE(reader.ReadValue(L"Image7", out)) << "a missing value";
    EXPECT_EQ(out, L"unchanged");
}

TEST_F(RegistryImageDoc, WritesAreCutAt1039CharactersAndDeletesSayWhetherAValueWent) {
    CZelRegistryImageDoc doc;
    ASSERT_TRUE(doc.WriteImage(3, std::wstring(2000, L'q')));
    std::vector<ZwRegValue> values;
    // The store is listed directly because ReadValue would refuse this value: 1039 characters take
    // 2080 bytes.
    ASSERT_EQ(zwRegistryList(kPdfJobKey, values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, L"Image3");
    EXPECT_EQ(values[0].text, std::wstring(1039, L'q'));

    EXPECT_TRUE(doc.DeleteImage(3));
    EXPECT_FALSE(doc.DeleteImage(3)) << "already gone";
    EXPECT_TRUE(doc.WriteAuthorAndPdf(L"Ann", L"/out/a.pdf"));
    // The result covers only the PDF value; the empty list at the end shows that Author went too,
    // while the key itself remains.
    EXPECT_TRUE(doc.DeleteAuthorAndPdf());
    EXPECT_FALSE(doc.DeleteAuthorAndPdf());
    ASSERT_EQ(zwRegistryList(kPdfJobKey, values), ERROR_SUCCESS);
    EXPECT_TRUE(values.empty());
}

TEST_F(RegistryImageDoc, OpeningCreatesTheKeyOnce) {
    std::vector<ZwRegValue> values;
    // Listing first proves that the key is absent, so the later success comes from OpenPdfJobKey.
    ASSERT_EQ(zwRegistryList(kPdfJobKey, values), ERROR_FILE_NOT_FOUND);
    CZelRegistryImageDoc doc;
    ASSERT_TRUE(doc.OpenPdfJobKey());
    // The second call returns at once because the handle is already held.
    EXPECT_TRUE(doc.OpenPdfJobKey());
    EXPECT_EQ(zwRegistryList(kPdfJobKey, values), ERROR_SUCCESS);
    EXPECT_EQ(CZelRegistryImageDoc::ImageValueName(99), L"Image99");
}

TEST_F(RegistryImageDoc, AStoreThatIsNotAStoreRefusesEveryCall) {
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape. The temporary stream closes at the end of the statement, so the bytes are on file
    // before the first open.
    std::ofstream(store, std::ios::binary) << "\x7f"
                                              "ELF not a registry\n[[[";
    CZelRegistryImageDoc doc;
    std::wstring out = L"unchanged";
    // A failed open leaves no handle, so each call below tries again and must fail by itself.
    EXPECT_FALSE(doc.OpenPdfJobKey());
    EXPECT_FALSE(doc.ReadValue(L"PDF", out));
    EXPECT_FALSE(doc.DeleteValue(L"PDF"));
    EXPECT_FALSE(doc.WriteValue(L"PDF", L"x"));
    EXPECT_EQ(out, L"unchanged");
}

} // namespace
