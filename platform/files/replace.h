/*
 * replace.h - replacing a file so that nothing is ever lost: the one way every writer of a
 * drawing or a raster file puts a new version in place.
 *
 * The new content goes to a temporary file beside the target (nameless until it is complete,
 * where the file system allows, so that an interruption leaves nothing behind), which takes the
 * old file's mode and owner, is flushed to the disk and then takes the target's name in one
 * rename.  A symbolic link is followed: the file it names is replaced and the link stays.  A
 * target that may not be written (read-only by its mode, in a read-only folder, held open by
 * another program, owned by another user) is refused before anything is written.  At every
 * moment one complete file carries the name.
 */
#ifndef ZELRAST_PLATFORM_FILES_REPLACE_H
#define ZELRAST_PLATFORM_FILES_REPLACE_H

#include <functional>
#include <string>

// Why a replacement did not happen.
enum class ReplaceFault {
    kNone,
    kNoName,     // an empty path
    kNotRegular, // a folder, a device or a pipe
    kReadOnly,   // the file's mode or the caller's rights forbid writing it
    kFolder,     // the folder is missing or read-only: no temporary file can be made there
    kHeld,       // another program holds the file open
    kOwner,      // the file belongs to another user, whose ownership could not be kept
    kWrite,      // the writer or the disk failed (the old file untouched)
};

struct ReplaceOutcome {
    ReplaceFault fault = ReplaceFault::kNone;
    int error = 0;      // errno of a system failure, 0 otherwise
    std::string target; // the file actually replaced (a link's target), when known
    bool ok() const { return fault == ReplaceFault::kNone; }
};

// Writes the content with write(temporary), where temporary names a fresh empty file beside
// the target that write may open by name and fill, and answers true only when it wrote it in
// full; then puts it in place of path.  The old file is untouched by any failure or refusal.
ReplaceOutcome zelReplaceFile(const std::string& path,
                              const std::function<bool(const char* temporary)>& write);

// The same for content in memory.
ReplaceOutcome zelReplaceFileBytes(const std::string& path, const std::string& bytes);

// Puts the complete file `complete` (in the same folder) in place of path as zelReplaceFile
// does, with path's mode and owner; on any failure `complete` stays as it is.
ReplaceOutcome zelMoveOver(const std::string& complete, const std::string& path);

// Only checks what zelReplaceFile would refuse before writing (kNone when it would go ahead);
// a missing file in a writable folder is accepted.
ReplaceOutcome zelCheckReplaceable(const std::string& path);

// A sentence that says, by the name shown to the user, why the file was not written.
std::string zelReplaceFaultText(const ReplaceOutcome& outcome, const std::string& shownName);

// True when another program holds the file open and denies others its removal: another open
// file holds a lock on it (flock).
bool zelFileIsHeld(const char* path);

// Tests: a function called once the temporary file is complete, just before it takes the
// target's name; answering true abandons the replacement there, as a process that dies at
// that moment would (null: none).
void zelSetReplaceInterrupt(bool (*interrupt)());

#endif
