/*
 * imagepages.h - image files of several pages: how many a file holds, and writing one page
 * back into its file with every other page kept.
 *
 * The host shows the first page of a multi-page TIFF.  A save of that image into its own
 * file goes through the file library's page replacement: the edited page is written as a
 * one-page TIFF aside, and the rebuilt file (every other page's tags and coded data as they
 * were) replaces the old one through the shared replacement routine.  TIFF is the only format
 * of several pages that the readers accept.
 */
#ifndef ZELRAST_BRIDGE_IMAGEPAGES_H
#define ZELRAST_BRIDGE_IMAGEPAGES_H

#include "bridge/bridge.h"
#include <string>

// The pages of the image file: the count of a TIFF, 1 for any other file, -1 for a TIFF whose
// chain of pages is damaged (it may hold more than one); 0 when the file cannot be opened.
int ImageFilePageCount(const wchar_t* path);

// True for the file library's formats that are written as TIFF.
bool IsTiffFileFormat(int format);

// True when both names reach the same file (or are the same text).
bool SameImageFile(const wchar_t* a, const wchar_t* b);

// A fresh empty file for a page written aside (in the temporary folder); empty on failure.
std::wstring ScratchPageFile();

// Puts the first page of the TIFF `pageFile` in place of page `page` of the TIFF at path,
// keeping every other page, through the replacement routine.  1 when done; 0 with the cause
// on the command line (the file untouched).
int ReplaceImageFilePage(const wchar_t* path, int page, const std::wstring& pageFile);

#endif
