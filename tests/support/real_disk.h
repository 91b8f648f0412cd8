// Real disks of the file systems users share (and ext4, the desktop's own), for tests that run a program's real path on them:
// a small disk image in a folder of the test's, formatted and mounted through the user-space
// driver a desktop uses, and unmounted (lazily while busy) with its loop device let go however
// the test ends.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qeltest {

enum class DiskKind {
    Ntfs,           // NTFS through ntfs-3g as it mounts by default: every file and folder 0777
    ExfatDesktop,   // exFAT through exfat-fuse on a loop device, as a desktop mounts a stick
    ExfatUmask000,  // the same with umask=000
    Fat,            // FAT through fusefat
    Ext4,           // ext4 through the kernel's own driver, on a loop device
};

// A short name of the kind, fit for a test's name ("ntfs_3g", "exfat_fuse", ...).
const char* DiskKindName(DiskKind kind);
// As GoogleTest prints a kind: its name.
inline void PrintTo(DiskKind kind, std::ostream* os) { *os << DiskKindName(kind); }

// One disk of the kind, mounted while the object lives. Where the machine refuses (not root, no
// /dev/fuse, no loop device, a tool missing, a mount that fails, a driver that does not read
// back what was written) nothing is mounted and why() says what refused: a test then skips with
// that reason. Should this process die without its
// destructor, a watcher of its own unmounts the disk and lets its loop device go.
class RealDisk {
  public:
    explicit RealDisk(DiskKind kind, unsigned mebibytes = 32);
    ~RealDisk();
    RealDisk(const RealDisk&) = delete;
    RealDisk& operator=(const RealDisk&) = delete;

    bool mounted() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    // The mount point, the root folder of the disk.
    const std::string& path() const { return m_mount; }
    std::string file(const std::string& name) const { return m_mount + "/" + name; }
    // What the kind is mounted with, for a message: the driver and its options.
    const std::string& how() const { return m_how; }
    // Unmounts it and mounts it again, as a stick pulled out and put back in; false (why()
    // saying why) when it is not mounted afterwards.
    bool Remount();
    // The same at another device, as a stick that comes back as another /dev/sdX: the image on
    // a loop device of its own before the first is let go (a kind on a loop device only).
    bool RemountElsewhere();
    // Its driver's daemon killed and the mount dropped lazily, as a stick pulled out from under
    // a program: from then on every look-up there fails (a kind with a daemon only). PutBack
    // mounts it again.
    bool Pull();
    bool PutBack();
    // The mounted file system's device.
    dev_t device() const { return m_dev; }

  private:
    bool Make(DiskKind kind, unsigned mebibytes);
    bool Refuse(const std::string& why);
    bool AttachLoop();
    bool Mount(const std::vector<std::string>& argv);
    void StartWatcher();
    void Unmount(bool detach = true);

    TempDir m_dir;
    std::string m_image, m_mount, m_loop, m_how, m_why;
    std::vector<std::string> m_argv;  // the mount's command
    dev_t m_dev = 0;                  // the mounted file system's device, 0 while none is mounted
    long m_magic = 0;                 // the file system's type, as statfs tells it
    int m_watch = -1;                 // the write end of the watcher's pipe
};

}  // namespace qeltest
