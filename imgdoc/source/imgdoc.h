// imgdoc.h - the images-to-PDF program ZelImageDoc: its routines around the PDF document.
//
// The program's whole input is the PDF job in the registry (pdfjob/regimagedoc.h). It writes
// one page per image into the PDF, consumes the job, hands the PDF to the shell and ends
// with exit code 1 whatever happened. Its messages are warning boxes: in this program each
// goes to standard error and, when ZELIMAGEDOC_BOXES names a file, is added to that file as
// one line (see ShowPdfWarning).
#pragma once

#include <string>

// The environment variable naming the file that collects the boxes.
inline constexpr const char* kBoxCaptureVariable = "ZELIMAGEDOC_BOXES";

int wmain(int argc, wchar_t** argv);
bool RunImageDocJob();
bool OpenPdfDocument(const std::wstring& pdfPath, const wchar_t* author);
int AddImagePage(const std::wstring& imagePath);
int AddPlaceholderPage();
int FinishPdfDocument(int imagePages);
void ShowPdfWarning(const std::wstring& text);

// True when the path names one of the plug-in's temporary image copies: a regular file
// "imagei<n>.tif" in the temporary folder ($TMPDIR, else /tmp). Only those are deleted.
bool IsTemporaryImageCopy(const std::wstring& path);
