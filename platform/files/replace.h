/*
 * replace.h - replacing a file so that nothing is ever lost: the one way every writer of a
 * drawing or a raster file puts a new version in place.
 *
 * The new content goes to a temporary file beside the target (nameless until it is complete,
 * where the file system allows, so that an interruption leaves nothing behind), which takes the
 * old file's mode and owner, is flushed to the disk and then takes the target's name in one
 * rename.  A symbolic link is followed: the file it names is replaced and the link stays.  A
 * target that may not be written (read-only by its mode, in a read-only folder, held open by
 * another program) is refused before anything is written.  At every moment one complete file
 * carries the name.
 *
 * A file the caller may write but whose owner or group a new file could not take (another
 * user's file, or a group the caller is not in) is written in place instead, as editors do:
 * the complete new content and a hidden copy of the old one are made beside it first, and a
 * failure while it is overwritten puts the old bytes back (or, failing that, leaves the copy
 * under its name, which the outcome gives).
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
    kWrite,      // the writer or the disk failed (the old file untouched)
};

struct ReplaceOutcome {
    ReplaceFault fault = ReplaceFault::kNone;
    int error = 0;      // errno of a system failure, 0 otherwise
    std::string target; // the file actually replaced (a link's target), when known
    std::string kept;   // a failed overwrite in place: the copy that holds the old bytes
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

// How a backup went: made now, or one that is there already kept as it is.
enum class BackupResult { kMade, kKept, kFailed };

// Copies source (a link followed) to backup unless a file of that name exists, which is never
// replaced: the first backup holds the file as it was before anything wrote over it.  The copy
// is complete before it takes its name, has the source's mode and group and is never more
// readable than the source (the group's bits are dropped when its group cannot be kept).
// kFailed leaves nothing, with errno set.
BackupResult zelMakeBackup(const std::string& source, const std::string& backup);

// Tests: a function called once the temporary file is complete, just before it takes the
// target's name; answering true abandons the replacement there, as a process that dies at
// that moment would (null: none).
void zelSetReplaceInterrupt(bool (*interrupt)());

// Tests: a function asked before the owner and group of a new file are set; answering true
// makes that change fail as it does for a file of another user or group (null: none).
void zelSetReplaceOwnerFault(bool (*fault)());

// Tests: a function asked before each block of an overwrite in place; answering true makes
// that write fail as a full disk does (null: none).
void zelSetReplaceInPlaceFault(bool (*fault)());

#endif
