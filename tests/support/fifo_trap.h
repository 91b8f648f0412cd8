// Names that hold what a program must refuse to open: a FIFO that tells whether anyone opened it
// (and frees whoever waits on it, so code that would wait for ever goes on and the test fails
// instead of hanging), and a watch that cuts a step short at a deadline.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qeltest {

// A FIFO at path, made at construction and watched until destruction. An opener for reading is
// seen by a writer's non-blocking open succeeding, a writer by the bytes it sends; either is
// freed (the reader gets end of file, the writer's bytes are taken) and counted. SIGPIPE is
// ignored meanwhile, so a writer left without a reader gets an error, not death.
class FifoTrap {
  public:
    explicit FifoTrap(std::string path) : m_path(std::move(path)) {
        m_made = mkfifo(m_path.c_str(), 0644) == 0;
        m_oldPipe = signal(SIGPIPE, SIG_IGN);
        if (m_made) m_thread = std::thread([this] { Watch(); });
    }
    ~FifoTrap() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        signal(SIGPIPE, m_oldPipe);
    }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    bool Made() const { return m_made; }
    // Whether something opened the FIFO (and would have waited on it).
    bool Opened() const { return m_opened; }
    // Whether the name still holds the FIFO (not replaced, not removed).
    bool StillThere() const {
        struct stat st;
        return lstat(m_path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

  private:
    void Watch() {
        while (!m_stop) {
            if (StillThere()) {
                const int w = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (w >= 0) {  // a reader has it open
                    m_opened = true;
                    close(w);
                }
                const int r = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (r >= 0) {
                    char buf[65536];
                    while (read(r, buf, sizeof buf) > 0) m_opened = true;
                    close(r);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false}, m_opened{false};
    void (*m_oldPipe)(int) = SIG_DFL;
    std::thread m_thread;
};

// Runs cut() once when the deadline passes before the watch ends (the step it watches would
// otherwise go on for very long); Cut() says whether it had to.
class DeadlineCut {
  public:
    DeadlineCut(std::chrono::seconds deadline, std::function<void()> cut)
        : m_thread([this, deadline, cut] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, deadline, [this] { return m_ended; })) {
                  m_cut = true;
                  cut();
              }
          }) {}
    ~DeadlineCut() { End(); }
    void End() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_done.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    bool Cut() const { return m_cut; }

  private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

}  // namespace qeltest
