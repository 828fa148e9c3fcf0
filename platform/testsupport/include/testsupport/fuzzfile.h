/*
 * fuzzfile.h - a fuzz input as a file, for the readers that take a path: written into a
 * folder of the process (under TMPDIR, removed at exit) and removed again when it goes.
 */
#ifndef ZELRAST_TESTSUPPORT_FUZZFILE_H
#define ZELRAST_TESTSUPPORT_FUZZFILE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

/* The process's folder for fuzz inputs and what the readers write, made at the first call. */
inline const std::string& fuzzFolder() {
    // Never destroyed: the removal at exit still needs the name.
    static const std::string& folder = *[] {
        const char* tmp = getenv("TMPDIR");
        auto* path = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/zelrast-fuzz-" +
                                     std::to_string(getpid()));
        std::filesystem::create_directories(*path);
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(fuzzFolder(), ignored);
        });
        return path;
    }();
    return folder;
}

class FuzzFile {
  public:
    /* The bytes under the name (with the extension the reader looks for). */
    FuzzFile(const uint8_t* data, size_t size, const std::string& name)
        : path_(fuzzFolder() + "/" + name) {
        if (FILE* f = fopen(path_.c_str(), "wb")) {
            if (size) fwrite(data, 1, size, f);
            fclose(f);
        }
    }
    ~FuzzFile() { std::remove(path_.c_str()); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

#endif
