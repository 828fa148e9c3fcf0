// registry.cpp - the registry store: keys of the current user and their text values in one
// file that several processes share.
//
// The file is plain text, one line each:
//   # comment
//   [Software\ZEL\ZELFileViewer\Images]     a key (its path, components separated by '\')
//   "Image1"="/scans/plan.tif"              a value of the key above: name and text, quoted,
//                                           with \\, \" and \u{HEX} for other characters
//                                           that are no printable UTF-8 (control characters,
//                                           bytes that were not UTF-8)
// Every change takes the lock file "<store>.lock" (flock), reads the store, changes it and
// replaces the file by a complete new one (a temporary file renamed over it); readers take no
// lock, since a rename shows them either the old file or the new one, never a part.
#include "zwsys.h"
#include "zwsys_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct ZwRegKey {
    std::wstring path; // from the root, "" for the root itself
    REGSAM access = 0;
};

namespace {

// ---- The store in memory ------------------------------------------------------------------------

struct Value {
    std::wstring name, text;
};

struct Key {
    std::wstring path;
    std::vector<Value> values;
};

struct Store {
    std::vector<Key> keys; // in file order
};

wchar_t foldAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// True when key lies at or below path.
bool atOrBelow(const std::wstring& key, const std::wstring& path) {
    if (path.empty()) return true;
    if (key.size() < path.size() || !sameName(key.substr(0, path.size()), path)) return false;
    return key.size() == path.size() || key[path.size()] == L'\\';
}

Key* storedKey(Store& s, const std::wstring& path) {
    for (Key& k : s.keys)
        if (sameName(k.path, path)) return &k;
    return nullptr;
}

// A key exists when it is stored or lies above a stored one; the root always exists.
bool keyExists(const Store& s, const std::wstring& path) {
    if (path.empty()) return true;
    for (const Key& k : s.keys)
        if (atOrBelow(k.path, path)) return true;
    return false;
}

Value* storedValue(Key& k, const std::wstring& name) {
    for (Value& v : k.values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

// Adds the key and every key above it that is missing; answers the key.
Key& makeKey(Store& s, const std::wstring& path) {
    for (size_t end = 0; end != std::wstring::npos;) {
        end = path.find(L'\\', end + 1);
        std::wstring prefix = path.substr(0, end);
        if (!storedKey(s, prefix)) s.keys.push_back(Key{prefix, {}});
    }
    return *storedKey(s, path);
}

// A character the file holds as it is: no control character, no surrogate (the stand-ins of
// bytes that were not UTF-8 are among them) and none beyond Unicode.
bool plainChar(wchar_t c) {
    uint32_t u = static_cast<uint32_t>(c);
    return u >= 0x20 && u != 0x7F && (u < 0xD800 || u >= 0xE000) && u <= 0x10FFFF;
}

// Components are non-empty and hold only plain characters, so that a key line needs no
// escapes.
bool validKeyPath(const std::wstring& path) {
    if (path.empty()) return true;
    bool atStart = true;
    for (wchar_t c : path) {
        if (c == L'\\') {
            if (atStart) return false;
            atStart = true;
            continue;
        }
        if (!plainChar(c)) return false;
        atStart = false;
    }
    return !atStart;
}

// ---- The file -----------------------------------------------------------------------------------

void putQuoted(std::string& out, const std::wstring& text) {
    out += '"';
    std::wstring plain;
    auto flush = [&] {
        out += zwHostBytes(plain);
        plain.clear();
    };
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"') {
            flush();
            out += '\\';
            out += static_cast<char>(c);
        } else if (!plainChar(c)) {
            flush();
            char buf[24];
            std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<uint32_t>(c));
            out += buf;
        } else {
            plain += c;
        }
    }
    flush();
    out += '"';
}

// Reads a quoted text at line[pos]; false when it is not one.
bool getQuoted(std::string_view line, size_t& pos, std::wstring& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    std::string plain;
    for (pos++; pos < line.size(); pos++) {
        char c = line[pos];
        if (c == '"') {
            out += zwHostText(plain);
            pos++;
            return true;
        }
        if (c == '\0') return false; // no text holds a zero: the writer could not store it
        if (c != '\\') {
            plain += c;
            continue;
        }
        if (++pos >= line.size()) return false;
        c = line[pos];
        if (c == '\\' || c == '"') {
            plain += c;
            continue;
        }
        if (c != 'u' || pos + 1 >= line.size() || line[pos + 1] != '{') return false;
        size_t close = line.find('}', pos + 2);
        if (close == std::string_view::npos || close == pos + 2 || close - pos - 2 > 8)
            return false;
        uint32_t u = 0;
        for (size_t i = pos + 2; i < close; i++) {
            char h = line[i];
            int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                           : -1;
            if (d < 0) return false;
            u = u << 4 | static_cast<uint32_t>(d);
        }
        if (u == 0) return false;
        out += zwHostText(plain);
        plain.clear();
        out += static_cast<wchar_t>(u);
        pos = close;
    }
    return false;
}

std::string formatStore(const Store& s) {
    std::string out = "# zwhost registry store: keys of the current user and their values\n";
    for (const Key& k : s.keys) {
        out += '[';
        out += zwHostBytes(k.path);
        out += "]\n";
        for (const Value& v : k.values) {
            putQuoted(out, v.name);
            out += '=';
            putQuoted(out, v.text);
            out += '\n';
        }
    }
    return out;
}

std::wstring folded(std::wstring name) {
    for (wchar_t& c : name)
        c = foldAscii(c);
    return name;
}

LSTATUS parseStore(const std::string& bytes, Store& s) {
    s.keys.clear();
    Key* current = nullptr;
    // The values of each key by folded name, so that a large key reads in linear time (a name
    // that comes twice, by hand, keeps the last text).
    std::unordered_map<std::wstring, std::unordered_map<std::wstring, size_t>> index;
    std::unordered_map<std::wstring, size_t>* names = nullptr;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.size() < 2 || line.back() != ']') return ERROR_BADDB;
            std::wstring path = zwHostText(std::string(line.substr(1, line.size() - 2)));
            if (!validKeyPath(path)) return ERROR_BADDB;
            current = &makeKey(s, path);
            names = &index[folded(current->path)];
            continue;
        }
        size_t pos = 0;
        std::wstring name, text;
        if (!current || !getQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=')
            return ERROR_BADDB;
        pos++;
        if (!getQuoted(line, pos, text) || pos != line.size()) return ERROR_BADDB;
        auto [at, added] = names->emplace(folded(name), current->values.size());
        if (added)
            current->values.push_back(Value{name, text});
        else
            current->values[at->second].text = text;
    }
    return ERROR_SUCCESS;
}

// The store's file with a symbolic link followed, so that every process locks and replaces
// the same file whatever name it was given.
std::string storePath() {
    std::string path = zwRegistryFile();
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    return path;
}

LSTATUS readStore(const std::string& path, Store& s) {
    s.keys.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : errno;
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return parseStore(bytes, s);
}

LSTATUS writeStore(const std::string& path, const Store& s) {
    std::string bytes = formatStore(s);
    struct stat st;
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // Like the system's own registry, a change is not forced to the disk at once (that costs
    // milliseconds a value); the rename alone keeps every reader's view whole.
    int err = ok ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) ::unlink(temp.c_str());
    return ok ? ERROR_SUCCESS : err;
}

// Makes one change under the lock: edit answers a status and sets changed when the store
// must be written.
LSTATUS changeStore(const std::function<LSTATUS(Store&, bool&)>& edit) {
    std::string path = storePath();
    zwsysMakeParents(path);
    int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return errno;
    while (::flock(lock, LOCK_EX) != 0)
        if (errno != EINTR) {
            int err = errno;
            ::close(lock);
            return err;
        }
    Store s;
    bool changed = false;
    LSTATUS rc = readStore(path, s);
    if (rc == ERROR_SUCCESS) rc = edit(s, changed);
    if (rc == ERROR_SUCCESS && changed) rc = writeStore(path, s);
    ::close(lock); // releases the lock
    return rc;
}

// ---- Handles ------------------------------------------------------------------------------------

std::mutex g_mutex;
std::set<ZwRegKey*> g_open;

// The path and access of an open key, or false.
bool lookUp(HKEY key, std::wstring& path, REGSAM& access) {
    if (key == HKEY_CURRENT_USER) {
        path.clear();
        access = KEY_ALL_ACCESS;
        return true;
    }
    std::lock_guard<std::mutex> hold(g_mutex);
    if (!g_open.count(key)) return false;
    path = key->path;
    access = key->access;
    return true;
}

HKEY newHandle(const std::wstring& path, REGSAM access) {
    auto* k = new ZwRegKey{path, access};
    std::lock_guard<std::mutex> hold(g_mutex);
    g_open.insert(k);
    return k;
}

// The path of subKey below an open key; false for a bad handle or path (status in *rc).
bool subPath(HKEY key, const wchar_t* subKey, std::wstring& path, LSTATUS* rc) {
    REGSAM ignored;
    if (!lookUp(key, path, ignored)) {
        *rc = ERROR_INVALID_HANDLE;
        return false;
    }
    std::wstring sub = subKey ? subKey : L"";
    if (!validKeyPath(sub)) {
        *rc = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (!sub.empty()) path = path.empty() ? sub : path + L"\\" + sub;
    return true;
}

// The open key's path when the handle allows the access, or a status.
LSTATUS keyFor(HKEY key, REGSAM need, std::wstring& path) {
    REGSAM access = 0;
    if (!lookUp(key, path, access)) return ERROR_INVALID_HANDLE;
    return (access & need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

} // namespace

std::string zwRegistryFile() {
    return zwsysUserFile("ZWHOST_REGISTRY", "XDG_CONFIG_HOME", ".config", "registry");
}

LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::wstring path;
    LSTATUS rc = ERROR_SUCCESS;
    if (!subPath(key, subKey, path, &rc)) return rc;
    Store s;
    rc = readStore(storePath(), s);
    if (rc != ERROR_SUCCESS) return rc;
    if (!keyExists(s, path)) return ERROR_FILE_NOT_FOUND;
    *result = newHandle(path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, wchar_t*, DWORD options,
                        REGSAM access, const void*, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options != REG_OPTION_NON_VOLATILE) return ERROR_NOT_SUPPORTED;
    std::wstring path;
    LSTATUS rc = ERROR_SUCCESS;
    if (!subPath(key, subKey, path, &rc)) return rc;
    bool created = false;
    rc = changeStore([&](Store& s, bool& changed) {
        if (keyExists(s, path)) return ERROR_SUCCESS;
        makeKey(s, path);
        created = changed = true;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataBytes) {
    if (reserved || (data && !dataBytes)) return ERROR_INVALID_PARAMETER;
    std::wstring path;
    LSTATUS rc = keyFor(key, KEY_QUERY_VALUE, path);
    if (rc != ERROR_SUCCESS) return rc;
    Store s;
    rc = readStore(storePath(), s);
    if (rc != ERROR_SUCCESS) return rc;
    Key* k = storedKey(s, path);
    Value* v = k ? storedValue(*k, name ? name : L"") : nullptr;
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = REG_SZ;
    size_t units = v->text.size() + 1;
    if (units > UINT32_MAX / 2) return ERROR_MORE_DATA;
    DWORD needed = static_cast<DWORD>(2 * units);
    if (!dataBytes) return ERROR_SUCCESS;
    DWORD room = *dataBytes;
    *dataBytes = needed;
    if (!data) return ERROR_SUCCESS;
    if (room < needed) return ERROR_MORE_DATA;
    std::memcpy(data, v->text.c_str(), units * sizeof(wchar_t));
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data,
                       DWORD dataBytes) {
    if (type != REG_SZ) return ERROR_NOT_SUPPORTED;
    if (!data && dataBytes) return ERROR_INVALID_PARAMETER;
    std::wstring path;
    LSTATUS rc = keyFor(key, KEY_SET_VALUE, path);
    if (rc != ERROR_SUCCESS) return rc;
    std::wstring text;
    for (size_t i = 0; i < dataBytes / 2; i++) {
        wchar_t c;
        std::memcpy(&c, data + i * sizeof(wchar_t), sizeof c);
        if (c == 0) break;
        text += c;
    }
    std::wstring valueName = name ? name : L"";
    return changeStore([&](Store& s, bool& changed) {
        Key& k = makeKey(s, path);
        if (Value* v = storedValue(k, valueName))
            v->text = text;
        else
            k.values.push_back(Value{valueName, text});
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name) {
    std::wstring path;
    LSTATUS rc = keyFor(key, KEY_SET_VALUE, path);
    if (rc != ERROR_SUCCESS) return rc;
    std::wstring valueName = name ? name : L"";
    return changeStore([&](Store& s, bool& changed) {
        Key* k = storedKey(s, path);
        if (!k) return ERROR_FILE_NOT_FOUND;
        for (auto it = k->values.begin(); it != k->values.end(); ++it)
            if (sameName(it->name, valueName)) {
                k->values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> hold(g_mutex);
    if (!g_open.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS zwRegistryList(const std::wstring& key, std::vector<ZwRegValue>& values,
                       std::vector<std::wstring>* keys) {
    values.clear();
    if (keys) keys->clear();
    if (!validKeyPath(key)) return ERROR_INVALID_PARAMETER;
    Store s;
    LSTATUS rc = readStore(storePath(), s);
    if (rc != ERROR_SUCCESS) return rc;
    if (!keyExists(s, key)) return ERROR_FILE_NOT_FOUND;
    for (const Key& k : s.keys) {
        if (!key.empty() && !sameName(k.path, key)) continue;
        if (keys) keys->push_back(k.path);
        for (const Value& v : k.values)
            values.push_back(ZwRegValue{k.path, v.name, v.text});
    }
    return ERROR_SUCCESS;
}
