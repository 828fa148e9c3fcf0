// regimagedoc.h - the registry hand-over of the PDF job between the plug-in, which writes it,
// and the images-to-PDF program, which reads and consumes it.
//
// The job lives under HKEY_CURRENT_USER "SOFTWARE\ZEL\ZELImageDoc": "Author", "PDF" and
// "Image1", "Image2", ... , each a text value (REG_SZ) with its terminator. A value is read
// into a buffer of 780 bytes (389 UTF-16 units and the terminator, as the registry counts
// sizes); a larger value counts as missing. A value is written from at most 1039 characters.
//
// The registry calls come from the system services (zwsys.h), which the user of this library
// links: the host library for the plug-in, the services' own objects for the program.
#pragma once

#include <string>

#include "zwsys.h"

// The job's key and the size rules of its values.
inline constexpr const wchar_t* kPdfJobKey = L"SOFTWARE\\ZEL\\ZELImageDoc";
inline constexpr unsigned kPdfJobReadBytes = 780;
inline constexpr unsigned kPdfJobWriteChars = 1040;

class CZelRegistryImageDoc {
  public:
    CZelRegistryImageDoc() = default; // opens nothing
    virtual ~CZelRegistryImageDoc();  // closes the key when one is open
    CZelRegistryImageDoc(const CZelRegistryImageDoc&) = delete;
    CZelRegistryImageDoc& operator=(const CZelRegistryImageDoc&) = delete;

    // True at once when the key is open; otherwise opens it to query and set values, or,
    // when that fails, creates it (non-volatile, write rights). True when a key is held.
    bool OpenPdfJobKey();
    // Reads a value of any type as text up to its terminator or the end of the data read;
    // false, text unchanged, when the key cannot be opened or the value is missing or
    // larger than 780 bytes.
    bool ReadValue(const wchar_t* name, std::wstring& text);
    // Writes a REG_SZ value with its terminator (at most 1039 characters are written).
    bool WriteValue(const wchar_t* name, const std::wstring& text);
    // True when the value was there and is now deleted.
    bool DeleteValue(const wchar_t* name);

    // "Author" (its result is not used), then "PDF": the result of the "PDF" write.
    bool WriteAuthorAndPdf(const std::wstring& author, const std::wstring& pdfPath);
    // "Image%d".
    bool WriteImage(int n, const std::wstring& path);
    bool DeleteImage(int n);
    // "Author", then "PDF": the result of the second.
    bool DeleteAuthorAndPdf();
    // The value name "Image%d" of n.
    static std::wstring ImageValueName(int n);

  private:
    HKEY m_key = nullptr;
};
