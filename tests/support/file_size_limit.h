#pragma once

#include <sys/resource.h>

#include <csignal>

namespace qel::test {

// Limits the size of every file the process writes, so that a write past the limit fails part-way
// as on a full disk (the signal the kernel sends for it is ignored). The limit and the signal's
// handler are restored when the scope ends.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t aMaxBytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = FSaved;
        limited.rlim_cur = aMaxBytes;
        FActive = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FPreviousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool Active() const { return FActive; }

private:
    rlimit FSaved{};
    void (*FPreviousHandler)(int) = SIG_DFL;
    bool FActive = false;
};

}  // namespace qel::test
