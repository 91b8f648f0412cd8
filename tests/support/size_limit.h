// A file-size limit (RLIMIT_FSIZE, as a quota or a small file system sets it) on the test process
// for a block of a test, with SIGXFSZ ignored as every program's main ignores it; both restored
// at the end of the block. A write past the limit then fails with EFBIG.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace qeltest {

class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_saved = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        m_ok = m_saved && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~ScopedFileSizeLimit() {
        if (m_saved) setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the limit could not be set (the test then proves nothing).
    bool ok() const { return m_ok; }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_saved = false;
    bool m_ok = false;
};

}  // namespace qeltest
