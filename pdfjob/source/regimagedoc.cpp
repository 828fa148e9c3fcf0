/*
 * regimagedoc.cpp - CZelRegistryImageDoc: open or create the PDF job's key, read, write and
 * delete its values.
 *
 * The key handle is opened on first use and held until the object goes. Reads go through a
 * fixed buffer of 780 bytes, whatever the value's size, so that a job written by anyone can
 * never make a reader hold more than a path's worth of text.
 */
#include "pdfjob/regimagedoc.h"

#include <cwchar>

CZelRegistryImageDoc::~CZelRegistryImageDoc() {
    if (m_key) RegCloseKey(m_key);
}

bool CZelRegistryImageDoc::OpenPdfJobKey() {
    if (m_key) return true;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPdfJobKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kPdfJobKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            key = nullptr;
    }
    m_key = key;
    return m_key != nullptr;
}

bool CZelRegistryImageDoc::ReadValue(const wchar_t* name, std::wstring& text) {
    if (!OpenPdfJobKey()) return false;
    // Sizes are UTF-16 byte counts: 780 bytes hold 390 characters, the terminator included.
    wchar_t buffer[kPdfJobReadBytes / 2];
    DWORD type = 0, bytes = kPdfJobReadBytes;
    if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
        ERROR_SUCCESS)
        return false;
    size_t units = bytes / 2 <= kPdfJobReadBytes / 2 ? bytes / 2 : kPdfJobReadBytes / 2;
    size_t length = 0;
    while (length < units && buffer[length] != 0)
        ++length;
    text.assign(buffer, length);
    return true;
}

bool CZelRegistryImageDoc::WriteValue(const wchar_t* name, const std::wstring& text) {
    if (!OpenPdfJobKey()) return false;
    size_t length = std::wcslen(text.c_str());
    if (length > kPdfJobWriteChars - 1) length = kPdfJobWriteChars - 1;
    std::wstring data(text.c_str(), length);
    DWORD bytes = static_cast<DWORD>(2 * length + 2);
    return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          bytes) == ERROR_SUCCESS;
}

bool CZelRegistryImageDoc::DeleteValue(const wchar_t* name) {
    if (!OpenPdfJobKey()) return false;
    return RegDeleteValueW(m_key, name) == ERROR_SUCCESS;
}

bool CZelRegistryImageDoc::WriteAuthorAndPdf(const std::wstring& author,
                                             const std::wstring& pdfPath) {
    WriteValue(L"Author", author);
    return WriteValue(L"PDF", pdfPath);
}

std::wstring CZelRegistryImageDoc::ImageValueName(int n) {
    wchar_t name[32];
    std::swprintf(name, 32, L"Image%d", n);
    return name;
}

bool CZelRegistryImageDoc::WriteImage(int n, const std::wstring& path) {
    return WriteValue(ImageValueName(n).c_str(), path);
}

bool CZelRegistryImageDoc::DeleteImage(int n) {
    return DeleteValue(ImageValueName(n).c_str());
}

bool CZelRegistryImageDoc::DeleteAuthorAndPdf() {
    DeleteValue(L"Author");
    return DeleteValue(L"PDF");
}
