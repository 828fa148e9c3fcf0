// The plug-in's text recognition against the stand-in host with the plug-in attached, the
// real engine with its journal (editfixture.h), and the scripted stand-ins of the text
// settings library and the word verification dialog.
#ifndef ZELRAST_TEXTRECOG_TEXTFIXTURE_H
#define ZELRAST_TEXTRECOG_TEXTFIXTURE_H

#include "editfixture.h"
#include "frame/config.h"
#include "frame/lifecycle.h"
#include "frame/utils.h"
#include "runecv24.h"
#include "textrecog/textrecog.h"
#include "textrecog/textverify.h"
#include "ocr.h"
#include "frame/framestate.h"

#include <array>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

class TextSession : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        RunecvClearRecords();
        frame().hostMajorVersion = 24;
    }
    void TearDown() override {
        RunecvClearRecords();
        EditSession::TearDown();
    }
    // The exchange with the script's answer queued; the library's answer.
    int exchange(const std::wstring& answer, int32_t* saveDictionary = nullptr) {
        int32_t unused = 0;
        host->feed(answer);
        return ExchangeTextSettings(textRecog(), *frame().curImage,
                                    saveDictionary ? saveDictionary : &unused);
    }
    const RunecvRecord& lastShown() const { return RunecvRecords().back(); }
    std::string file(const std::string& name) const { return support.path + "/" + name; }
    std::wstring wfile(const std::string& name) const { return widen(file(name)); }
    // A file of the given bytes in the scratch folder; its path.
    std::wstring makeFile(const std::string& name, const std::string& bytes = "x") {
        support.write(name, bytes);
        return wfile(name);
    }
    static IcrFileEntry entry(const std::wstring& name, int16_t flags, int32_t fileID = -1) {
        IcrFileEntry e{};
        std::wcsncpy(e.name, name.c_str(), TEXT_NAME_CHARS - 1);
        std::wcsncpy(e.shortName, name.c_str(), 79);
        e.flags = flags;
        e.fileID = fileID;
        return e;
    }
    // The active list as name -> flags.
    static std::map<std::wstring, int> activeFlags() {
        std::map<std::wstring, int> out;
        for (const IcrFileEntry& e : textRecog().activeIcr)
            out[e.name] = e.flags;
        return out;
    }
    // The message boxes' texts since the test began.
    std::vector<std::wstring> boxTexts() const {
        std::vector<std::wstring> out;
        for (const ZwMessageBoxRecord& b : host->messageBoxes())
            out.push_back(b.text);
        return out;
    }
    std::wstring dlgPrompt(int number, const std::wstring& name) const {
        wchar_t text[600];
        zwSnwprintf(text, 600, GetDlgPrompt(number), name.c_str());
        return text;
    }
    // How often the operation appears in the last journal read.
    size_t countOp(const std::string& op) const {
        size_t n = 0;
        for (const std::string& o : operations())
            n += o == op;
        return n;
    }
};

template <class T> T recordAt(const std::array<uint8_t, 512>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

#endif
