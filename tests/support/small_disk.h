// A small file system of a test's own for a block of the test: a tmpfs the test mounts (as root,
// as CI runs the suite), so that a disk really fills; unmounted with what it holds at the end.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qeltest {

class SmallDisk {
  public:
    // Mounts a tmpfs of `bytes` at the folder `at`, which it makes.
    SmallDisk(const std::string& at, size_t bytes) : m_path(at) {
        if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            m_why = "mkdir " + at + ": " + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_why = "mount -t tmpfs " + at + ": " + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk() {
        Unfill();
        if (m_mounted && umount2(m_path.c_str(), 0) != 0) umount2(m_path.c_str(), MNT_DETACH);
        rmdir(m_path.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // False when it could not be mounted; why() then says so.
    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    const std::string& path() const { return m_path; }

    // Takes every free block with a file of its own: true once a write has failed with ENOSPC.
    bool Fill() {
        const std::string fill = m_path + "/.fill";
        const int fd = open(fill.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(64 * 1024, 'f');
        ssize_t n = 0;
        while ((n = write(fd, block.data(), block.size())) > 0) {
        }
        const bool full = n < 0 && errno == ENOSPC;
        close(fd);
        return full;
    }
    // Gives the blocks Fill took back.
    void Unfill() {
        if (m_mounted) unlink((m_path + "/.fill").c_str());
    }

  private:
    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
};

}  // namespace qeltest
