/*
 * zw_fuzz.cpp - fuzz targets of the CAD host's readers of outside files.
 */
#include "zw_fuzz.h"

#include "dclfile.h"
#include "testsupport/fuzzfile.h"
#include "zced.h"
#include "ztil.h"
#include "zwhost_session.h"
#include "zwsys.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Holds four fuzz targets, for drawings, pictures, dialog definitions and the registry store. Each
// hands its bytes to a reader as a file and returns 0 when the input is refused properly or
// handled consistently, and nonzero when a promise is broken, such as a saved drawing that does
// not reopen. The helpers above the targets check tile trees and compare registry listings. This
// limit bounds the pixel data of one picture.
constexpr uint64_t kLargestPicture = uint64_t(64) << 20; // bytes of pixels read at most

std::wstring wide(const std::string& path) {
    return zwHostText(path);
}

// A tile tree: the counts it keeps agree with its children.
bool soundTile(const DclTile& t) {
    // The count includes the tile itself, so a leaf has count 1 and height 1, and a tile with two
    // leaves has count 3 and height 2.
    size_t count = 1;
    int height = 0;
    for (const DclTile& c : t.children) {
        if (!soundTile(c)) return false;
        count += c.count;
        height = std::max(height, c.height);
    }
    return t.count == count && t.height == height + 1;
}

std::wstring foldedAscii(std::wstring s) {
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return s;
}

// The values of the whole store as "key\nname\ntext", sorted, so that two listings compare;
// with skip, without the value of that folded key and name.
std::vector<std::wstring> listing(LSTATUS* rc, const std::wstring& skip = L"") {
    std::vector<ZwRegValue> values;
    *rc = zwRegistryList(L"", values);
    // The skip text must already be folded, since only the stored key and name are folded before
    // the comparison.
    std::vector<std::wstring> out;
    for (const ZwRegValue& v : values)
        if (skip.empty() || foldedAscii(v.key + L'\n' + v.name) != skip)
            out.push_back(v.key + L'\n' + v.name + L'\n' + v.text);
    std::sort(out.begin(), out.end());
    return out;
}

// Every value of the listing read through the key calls must give its text.
bool valuesRead(const std::vector<ZwRegValue>& values) {
    for (const ZwRegValue& v : values) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, v.key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD type = 0, bytes = 0;
        LSTATUS rc = RegQueryValueExW(key, v.name.c_str(), nullptr, &type, nullptr, &bytes);
        // The first query only asks for the size. With 32-bit wchar_t, 12 bytes give 7 elements or
        // 28 bytes, so the text fits and zeros remain behind it.
        std::vector<wchar_t> text(bytes / 2 + 1, 0);
        if (rc == ERROR_SUCCESS)
            rc = RegQueryValueExW(key, v.name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(text.data()), &bytes);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_SZ || v.text != text.data()) return false;
    }
    return true;
}

} // namespace

int zwFuzzDxf(const uint8_t* data, size_t size) {
    FuzzFile in(data, size, "drawing.dxf");
    const std::string out = fuzzFolder() + "/saved.dxf";
    int failed = 0;
    {
        // The inner scope ends this session before the saved file is opened in a new one, so the
        // second open cannot lean on the first session's state. The early returns come before
        // anything is saved.
        HostSession s;
        if (!s.open(wide(in.path()))) return 0;
        int format = s.document()->formatForSave();
        if (format == ZcApDocument::kUnknown) return 0; // a version the host cannot write
        failed = !s.save(wide(out), format);
    }
    if (!failed) {
        HostSession again;
        failed = !again.open(wide(out));
    }
    std::remove(out.c_str());
    return failed;
}

int zwFuzzImage(const uint8_t* data, size_t size) {
    FuzzFile in(data, size, "picture");
    try {
        Ztil::FileReadDescriptor file(wide(in.path()).c_str());
        const Ztil::Size s = file.size();
        const int rowBytes = file.dataModel().bytesPerRow(s.width);
        // The product is taken in 64 bits because two int factors could overflow. A picture of
        // 1024 rows of 65536 bytes is exactly at the limit and is still read.
        if (rowBytes < 0 || uint64_t(rowBytes) * uint64_t(s.height) > kLargestPicture) return 0;
        Ztil::Image image(file);
        if (!(image.size() == s)) return 1;
        std::unique_ptr<Ztil::RowProviderInterface> rows(image.read(s, Ztil::Offset(0, 0)));
        Ztil::DataBuffer row(size_t(rows->bytesPerRow()));
        for (int y = 0; y < s.height; y++)
            rows->getNextRow(row);
        // Reading one row per unit of height must use up the provider; rows left over count as a
        // failure.
        return rows->numRowsRemaining() == 0 ? 0 : 1;
    } catch (const Ztil::ZTILException&) {
        return 0; // refused with its error
    }
}

int zwFuzzDcl(const uint8_t* data, size_t size) {
    FuzzFile in(data, size, "dialogs.dcl");
    std::wstring error;
    std::shared_ptr<const DclFile> file = zwReadDclFile(wide(in.path()), &error);
    // A refusal must explain itself: no file and no error text is a failure.
    if (!file) return error.empty() ? 1 : 0;
    for (const auto& [name, tile] : file->dialogs)
        if (name.empty() || !soundTile(tile)) return 1;
    return 0;
}

int zwFuzzRegistry(const uint8_t* data, size_t size) {
    FuzzFile in(data, size, "registry");
    const char* old = getenv("ZWHOST_REGISTRY");
    // Copied because the setenv below may invalidate the pointer from getenv.
    const std::string kept = old ? old : "";
    setenv("ZWHOST_REGISTRY", in.path().c_str(), 1);
    int failed = 0;
    std::vector<ZwRegValue> values;
    if (zwRegistryList(L"", values) == ERROR_SUCCESS) {
        failed = !valuesRead(values);
        const std::wstring added = L"fuzz\\added\nfuzzvalue";
        LSTATUS rc = 0;
        // The input may already hold the value about to be written, so it is left out here and
        // from rest; otherwise overwriting it would look like damage.
        const std::vector<std::wstring> before = listing(&rc, added);
        HKEY key = nullptr;
        // Quotes, a backslash and a non-ASCII letter test whether the rewritten store gives such
        // characters back unchanged.
        const wchar_t text[] = L"fuzz \"value\"\\ \x00e9";
        if (!failed && RegCreateKeyExW(HKEY_CURRENT_USER, L"Fuzz\\Added", 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            rc = RegSetValueExW(key, L"FuzzValue", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                sizeof text);
            RegCloseKey(key);
            // Everything else is kept as it was; the value is there once, with its text.
            std::vector<std::wstring> after = listing(&rc);
            // Each entry is split at its last newline into key with name, and text. Exactly one
            // match is required, so both a lost and a doubled value fail.
            size_t found = 0;
            for (const std::wstring& v : after)
                found += foldedAscii(v.substr(0, v.rfind(L'\n'))) == added &&
                         v.substr(v.rfind(L'\n') + 1) == text;
            std::vector<std::wstring> rest = listing(&rc, added);
            if (rc != ERROR_SUCCESS || found != 1 || rest != before) failed = 1;
        } else {
            // Also reached when valuesRead has already failed, as the condition then skips the
            // change to the store.
            failed = 1;
        }
    }
    // An unset variable is removed again rather than left empty, so the process environment ends
    // as it began.
    if (old)
        setenv("ZWHOST_REGISTRY", kept.c_str(), 1);
    else
        unsetenv("ZWHOST_REGISTRY");
    std::remove((in.path() + ".lock").c_str());
    return failed;
}
