// zwsys_internal.h - what the sources of the system services share (not installed).
#pragma once

#include <cstdint>
#include <string>

// The file a service keeps: the one the environment variable named by fileVar gives, or else
// "zelrast/NAME" in the user's folder of that kind (the XDG variable named by xdgVar when it
// holds an absolute path, or else ~/homeSub).
std::string zwsysUserFile(const char* fileVar, const char* xdgVar, const char* homeSub,
                          const char* name);
// Creates the missing folders above path (owner only), for a file in a folder not made yet.
void zwsysMakeParents(const std::string& path);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF; the caller has checked it).
void zwsysAppendUtf8(std::string& out, uint32_t c);
