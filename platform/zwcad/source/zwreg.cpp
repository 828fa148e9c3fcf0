// zwreg.cpp - the registry tool: lists, reads, sets and deletes values of the registry store
// that the host and the programs beside it share (zwsys.h), from the command line:
//   zwreg list [KEY]          every key and its values, or the values of KEY ("NAME=TEXT")
//   zwreg get KEY NAME        the text of a value
//   zwreg set KEY NAME TEXT   sets a value (the key is created when missing)
//   zwreg delete KEY NAME     deletes a value
// It serves as the viewer program that hands images over to the plug-in, and reads what the
// plug-in hands to the images-to-PDF program.
#include "zwsys.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage: zwreg list [KEY]\n"
    "       zwreg get KEY NAME\n"
    "       zwreg set KEY NAME TEXT\n"
    "       zwreg delete KEY NAME\n"
    "Keys lie under the current user, their components separated by '\\'; key paths and value\n"
    "names compare without regard to case. The store is the file ZWHOST_REGISTRY names, or\n"
    "zelrast/registry in the user's configuration folder.\n"
    "Exit status: 0 done, 1 no such key or value, 2 bad arguments, 3 the store cannot be used.\n";

// Reports a failed call: 1 for a missing key or value, else 3 with the reason.
int failure(LSTATUS rc, const char* what) {
    if (rc == ERROR_FILE_NOT_FOUND) {
        std::fprintf(stderr, "zwreg: no such %s\n", what);
        return 1;
    }
    std::fprintf(stderr, "zwreg: %s: %s\n", zwRegistryFile().c_str(),
                 rc == ERROR_BADDB ? "not a registry store" : std::strerror(rc));
    return 3;
}

void put(const std::wstring& text) {
    std::fputs(zwHostBytes(text).c_str(), stdout);
}

int list(const std::wstring& key, bool one) {
    std::vector<ZwRegValue> values;
    std::vector<std::wstring> keys;
    LSTATUS rc = zwRegistryList(key, values, &keys);
    if (rc != ERROR_SUCCESS) return failure(rc, "key");
    size_t next = 0;
    for (const std::wstring& k : keys) {
        if (!one) put(L"[" + k + L"]\n");
        for (; next < values.size() && values[next].key == k; next++)
            put(values[next].name + L"=" + values[next].text + L"\n");
    }
    return 0;
}

int get(const std::wstring& key, const std::wstring& name) {
    HKEY h = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &h);
    if (rc != ERROR_SUCCESS) return failure(rc, "key");
    std::vector<wchar_t> text(1, 0);
    DWORD size = 0;
    do { // again when another program made the value longer in between
        text.assign(size / 2 + 1, 0);
        size = static_cast<DWORD>(2 * (text.size() - 1));
        rc = RegQueryValueExW(h, name.c_str(), nullptr, nullptr,
                              size ? reinterpret_cast<BYTE*>(text.data()) : nullptr, &size);
    } while (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && size / 2 > text.size()));
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return failure(rc, "value");
    put(std::wstring(text.data()) + L"\n");
    return 0;
}

int set(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY h = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return failure(rc, "key");
    if (text.size() >= UINT32_MAX / 2) return failure(ERROR_INVALID_PARAMETER, "value");
    rc = RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(2 * text.size() + 2));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? 0 : failure(rc, "value");
}

int remove(const std::wstring& key, const std::wstring& name) {
    HKEY h = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &h);
    if (rc != ERROR_SUCCESS) return failure(rc, "key");
    rc = RegDeleteValueW(h, name.c_str());
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? 0 : failure(rc, "value");
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::vector<std::wstring> a;
    for (int i = 2; i < argc; i++)
        a.push_back(zwHostText(argv[i]));
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "--help" || verb == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int rc = -1;
    if (verb == "list" && a.size() <= 1)
        rc = list(a.empty() ? L"" : a[0], !a.empty());
    else if (verb == "get" && a.size() == 2)
        rc = get(a[0], a[1]);
    else if (verb == "set" && a.size() == 3)
        rc = set(a[0], a[1], a[2]);
    else if (verb == "delete" && a.size() == 2)
        rc = remove(a[0], a[1]);
    if (rc < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (std::fflush(stdout) != 0) return 3;
    return rc;
}
