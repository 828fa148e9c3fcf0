// The trained files at the unload of the last drawing: the questions, and which of the
// trainable pattern file and the training dictionary are written (files compared).
#include "textfixture.h"
#include "textrecog/textrecog.h"

#include <fstream>
#include <iterator>

namespace {

struct FileState {
    ino_t inode = 0;
    off_t size = -1;
    bool operator==(const FileState&) const = default;
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

FileState stateOf(const std::string& path) {
    struct stat s {};
    if (stat(path.c_str(), &s) != 0) return {};
    return {s.st_ino, s.st_size};
}

struct SaveCase {
    const char* name;
    const wchar_t* answers;
    size_t questions;
    bool patternsWritten, dictionaryWritten;
    bool trained = true; // patterns were trained or changed in a review since the file was read
};

class TrainedFiles : public TextSession, public ::testing::WithParamInterface<SaveCase> {};

// Each case configures a trainable pattern file (a copy of the built one) and a training
// dictionary, closes the only drawing with the answers given, and sees which file was written.
// The pattern file is asked about only when its patterns changed; unchanged, it stays byte for
// byte as it was.
TEST_P(TrainedFiles, AtTheLastUnload) {
    const SaveCase& c = GetParam();
    support.copySupport("zeltext.pat");
    std::rename(file("zeltext.pat").c_str(), file("train.pat").c_str());
    support.copySupport("zeldraw.dic");
    std::rename(file("zeldraw.dic").c_str(), file("train.dic").c_str());
    host->feed(L"textsettings icr=+" + wfile("train.pat") + L":train dict=+" + wfile("train.dic") +
               L":train wordcheckoff=0 press ok\n");
    ASSERT_EQ(Cmd_GTCONFIG(*frame().curImage, 1), 1) << narrow(host->transcript());
    ASSERT_EQ(textRecog().trainingDictName, wfile("train.dic"));
    FileState patterns = stateOf(file("train.pat")), dictionary = stateOf(file("train.dic"));
    const std::string patternBytes = bytesOf(file("train.pat"));
    textRecog().trainablePatternsChanged = c.trained;

    size_t boxes = host->messageBoxes().size();
    host->feed(c.answers);
    ASSERT_TRUE(host->closeDrawing());
    ASSERT_EQ(host->messageBoxes().size(), boxes + c.questions);
    EXPECT_EQ(host->messageBoxes()[boxes].text,
              dlgPrompt(35, wfile(c.trained ? "train.pat" : "train.dic")));
    if (!c.trained) {
        EXPECT_EQ(bytesOf(file("train.pat")), patternBytes);
    }
    if (c.questions > 1) {
        EXPECT_EQ(host->messageBoxes()[boxes + 1].text, dlgPrompt(35, wfile("train.dic")));
    }
    EXPECT_EQ(stateOf(file("train.pat")) != patterns, c.patternsWritten);
    EXPECT_EQ(stateOf(file("train.dic")) != dictionary, c.dictionaryWritten);
    EXPECT_GT(stateOf(file("train.pat")).size, 0);
    EXPECT_GE(stateOf(file("train.dic")).size, dictionary.size);
    // Saving the patterns closes every entry; the dictionary's name is gone either way.
    EXPECT_EQ(textRecog().activeIcr.empty(), c.patternsWritten);
    EXPECT_TRUE(textRecog().trainingDictName.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TrainedFiles,
    ::testing::Values(
        SaveCase{"YesToThePatterns", L"msgbox yes\n", 1, true, true},
        SaveCase{"NoThenYesToTheDictionary", L"msgbox no\nmsgbox yes\n", 2, false, true},
        SaveCase{"NoToBoth", L"msgbox no\nmsgbox no\n", 2, false, false},
        // Only No forgets the dictionary: Cancel leaves its name, and it is written.
        SaveCase{"CancelToBoth", L"msgbox cancel\nmsgbox cancel\n", 2, false, true},
        SaveCase{"UnchangedPatternsAreNotAsked", L"msgbox yes\n", 1, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
