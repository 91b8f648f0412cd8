// A disk image formatted and mounted through a user-space driver (ntfs-3g, exfat-fuse, fusefat)
// for one test, and the watcher that unmounts it should the test's process die first.
#include "support/real_disk.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_fixture.h"

namespace qeltest {

namespace {

constexpr long kFuseMagic = 0x65735546;
constexpr long kExt4Magic = 0xEF53;

// The program in PATH or the system's folders (a test's PATH may lack sbin); "" when none.
std::string Tool(const std::string& name) {
    const char* env = std::getenv("PATH");
    std::string dirs = std::string(env ? env : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(at, end - at);
        at = end + 1;
        if (dir.empty()) continue;
        const std::string path = dir + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string();
}

// Runs a tool to its end; none of this process's descriptors goes with it (a driver that stays
// as a daemon would hold them for as long as the disk is mounted).
int Run(const std::vector<std::string>& argv, std::string* out) {
    return RunProgram(argv, out, 60000, [] { close_range(3, ~0U, 0); });
}

std::string Joined(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The backing file a loop device has, "" when it has none.
std::string BackingFile(const std::string& loop) {
    const size_t slash = loop.rfind('/');
    return Trimmed(ReadFile("/sys/block/" + loop.substr(slash + 1) + "/loop/backing_file"));
}

// The processes that hold the file open (a driver's daemon holds its image or device).
std::vector<pid_t> Holders(const std::string& file) {
    std::vector<pid_t> holders;
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fdEc;
        for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            if (std::filesystem::read_symlink(fd.path(), linkEc) == file) {
                holders.push_back(static_cast<pid_t>(std::stol(pid)));
                break;
            }
        }
    }
    return holders;
}

bool HeldOpen(const std::string& file) { return !Holders(file).empty(); }

void DetachLoop(const char* loop) {
    const int fd = open(loop, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Still open by a driver on its way out, the kernel lets it go when that one closes it.
    ioctl(fd, LOOP_CLR_FD, 0);
    close(fd);
}

// "" when a file written page by page out of order, holes left and filled as SQLite writes a
// database, reads back as written; otherwise what came back.
std::string OutOfOrderWritesFail(const std::string& folder) {
    constexpr size_t kPage = 4096;
    const int order[] = {0, 4, 5, 6, 7, 8, 5, 3, 9, 11};
    const std::string path = folder + "/.out-of-order";
    std::string want;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return path + ": " + std::strerror(errno);
    std::string why;
    for (size_t n = 0; n < sizeof order / sizeof order[0] && why.empty(); ++n) {
        const std::string page(kPage, static_cast<char>('A' + n));
        const size_t at = size_t(order[n]) * kPage;
        if (pwrite(fd, page.data(), kPage, off_t(at)) != ssize_t(kPage))
            why =
                "a write of page " + std::to_string(order[n]) + " failed: " + std::strerror(errno);
        if (want.size() < at + kPage) want.resize(at + kPage, '\0');
        want.replace(at, kPage, page);
    }
    close(fd);
    if (why.empty()) {
        const std::string got = ReadFile(path);
        if (got.size() != want.size()) {
            why = "it reads back " + std::to_string(got.size()) + " of its " +
                  std::to_string(want.size()) + " bytes";
        } else {
            for (size_t p = 0; p < want.size() / kPage && why.empty(); ++p)
                if (got.compare(p * kPage, kPage, want, p * kPage, kPage) != 0)
                    why = "page " + std::to_string(p) + " reads back other bytes";
        }
    }
    unlink(path.c_str());
    return why.empty() ? why
                       : "a file written out of order (pages of 4 KiB in the order 0 4 5 6 7 8 5 "
                         "3 9 11, as SQLite grows a database) does not read back as written: " +
                             why;
}

}  // namespace

const char* DiskKindName(DiskKind kind) {
    switch (kind) {
        case DiskKind::Ntfs:
            return "ntfs_3g";
        case DiskKind::ExfatDesktop:
            return "exfat_fuse";
        case DiskKind::ExfatUmask000:
            return "exfat_fuse_umask_000";
        case DiskKind::Fat:
            return "fusefat";
        case DiskKind::Ext4:
            return "ext4";
    }
    return "unknown";
}

RealDisk::RealDisk(DiskKind kind, unsigned mebibytes) {
    m_image = m_dir.file("disk.img");
    m_mount = m_dir.file("mnt");
    if (!Make(kind, mebibytes)) Unmount();
}

RealDisk::~RealDisk() { Unmount(); }

bool RealDisk::Remount() {
    if (m_dev == 0) return false;
    const std::vector<std::string> argv = m_argv;
    Unmount(false);
    return Mount(argv);
}

bool RealDisk::RemountElsewhere() {
    if (m_dev == 0 || m_loop.empty()) return Refuse("not mounted on a loop device");
    std::vector<std::string> argv = m_argv;
    const std::string first = m_loop;
    Unmount(false);
    m_loop.clear();
    const bool attached = AttachLoop();
    DetachLoop(first.c_str());
    if (!attached) return false;
    std::replace(argv.begin(), argv.end(), first, m_loop);
    return Mount(argv);
}

bool RealDisk::Pull() {
    const std::string held = m_loop.empty() ? m_image : m_loop;
    const std::vector<pid_t> daemons = Holders(held);
    if (m_dev == 0 || daemons.empty()) return Refuse("no driver's daemon holds " + held);
    for (const pid_t pid : daemons) kill(pid, SIGKILL);
    WaitUntil([&] { return !HeldOpen(held); }, std::chrono::seconds(10));
    umount2(m_mount.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
    m_dev = 0;
    if (m_watch >= 0) {
        (void)!write(m_watch, "x", 1);
        close(m_watch);
        m_watch = -1;
    }
    return true;
}

bool RealDisk::PutBack() {
    if (m_dev != 0) return Refuse("still mounted");
    return Mount(m_argv);
}

bool RealDisk::Refuse(const std::string& why) {
    m_why = why;
    return false;
}

bool RealDisk::Make(DiskKind kind, unsigned mebibytes) {
    if (geteuid() != 0) return Refuse("not root: mounting a disk image needs root");
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return Refuse(std::string("/dev/fuse: ") + std::strerror(errno));
    close(fuse);
    const bool exfat = kind == DiskKind::ExfatDesktop || kind == DiskKind::ExfatUmask000;
    struct Need {
        const char* tool;
        const char* package;
    };
    std::vector<Need> needs;
    if (kind == DiskKind::Ntfs) needs = {{"mkntfs", "ntfs-3g"}, {"ntfs-3g", "ntfs-3g"}};
    if (exfat)
        needs = {
            {"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}, {"losetup", "mount"}};
    if (kind == DiskKind::Fat) needs = {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}};
    if (kind == DiskKind::Ext4)
        needs = {{"mkfs.ext4", "e2fsprogs"}, {"mount", "mount"}, {"losetup", "mount"}};
    m_magic = kind == DiskKind::Ext4 ? kExt4Magic : kFuseMagic;
    std::vector<std::string> tools;
    for (const Need& n : needs) {
        tools.push_back(Tool(n.tool));
        if (tools.back().empty())
            return Refuse(std::string("no ") + n.tool + " program (package " + n.package + ")");
    }

    const int fd = open(m_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ftruncate(fd, off_t{mebibytes} << 20) == 0;
    if (fd >= 0) close(fd);
    if (!sized) return Refuse(m_image + ": " + std::strerror(errno));
    if (mkdir(m_mount.c_str(), 0755) != 0) return Refuse(m_mount + ": " + std::strerror(errno));

    std::vector<std::string> format;
    if (kind == DiskKind::Ntfs) format = {tools[0], "-F", "-Q", "-q", m_image};
    if (exfat) format = {tools[0], m_image};
    if (kind == DiskKind::Fat) format = {tools[0], m_image};
    if (kind == DiskKind::Ext4) format = {tools[0], "-q", "-F", m_image};
    std::string out;
    if (Run(format, &out) != 0) return Refuse(Joined(format) + " failed: " + Trimmed(out));

    if (kind == DiskKind::Ntfs) return Mount({tools[1], m_image, m_mount});
    if (kind == DiskKind::Fat) return Mount({tools[1], "-o", "rw+", m_image, m_mount});
    if (!AttachLoop()) return false;
    if (kind == DiskKind::Ext4) return Mount({tools[1], "-t", "ext4", m_loop, m_mount});
    // What a desktop's mounter gives a stick: the user's own files, names in UTF-8 where the
    // driver takes that option.
    std::string options = "uid=" + std::to_string(getuid()) + ",gid=" + std::to_string(getgid());
    if (kind == DiskKind::ExfatUmask000) options += ",umask=000";
    if (Mount({tools[1], m_loop, m_mount, "-o", options + ",iocharset=utf8"})) return true;
    if (m_dev != 0) return false;  // mounted, and refused for what it does
    m_why.clear();
    return Mount({tools[1], m_loop, m_mount, "-o", options});
}

bool RealDisk::AttachLoop() {
    if (access("/dev/loop-control", R_OK | W_OK) != 0)
        return Refuse(std::string("no loop device: /dev/loop-control: ") + std::strerror(errno));
    const std::vector<std::string> argv = {Tool("losetup"), "-f", "--show", m_image};
    std::string out;
    // Another test may take the free device first: the next free one then.
    int attempts = 0;
    WaitUntil(
        [&] {
            ++attempts;
            out.clear();
            const int rc = Run(argv, &out);
            const std::string device = Trimmed(out);
            if (rc != 0 || device.rfind("/dev/loop", 0) != 0) return attempts >= 20;
            m_loop = device;
            return true;
        },
        std::chrono::seconds(20));
    if (m_loop.empty()) return Refuse("no loop device: " + Joined(argv) + ": " + Trimmed(out));
    return true;
}

bool RealDisk::Mount(const std::vector<std::string>& argv) {
    m_argv = argv;
    m_how = Joined(argv);
    std::string out;
    const int rc = Run(argv, &out);
    struct stat above;
    if (stat(m_dir.path().c_str(), &above) != 0) return Refuse(m_dir.path() + ": gone");
    // The driver's daemon may answer a moment after its starter has ended.
    const bool up =
        rc == 0 && WaitUntil(
                       [&] {
                           struct statfs fs;
                           struct stat st;
                           return statfs(m_mount.c_str(), &fs) == 0 && fs.f_type == m_magic &&
                                  stat(m_mount.c_str(), &st) == 0 && st.st_dev != above.st_dev;
                       },
                       std::chrono::seconds(10));
    if (!up) {
        umount2(m_mount.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
        return Refuse(m_how + ": mount failed (" + std::to_string(rc) + "): " + Trimmed(out));
    }
    struct stat st;
    stat(m_mount.c_str(), &st);
    m_dev = st.st_dev;
    StartWatcher();
    // A driver that loses data would fail every test of a program's files for its own fault.
    const std::string lost = OutOfOrderWritesFail(m_mount);
    if (!lost.empty()) return Refuse(m_how + ": the driver loses data: " + lost);
    return true;
}

void RealDisk::StartWatcher() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // All it needs, made before the fork: the child only calls the system.
    const std::string mount = m_mount, loop = m_loop, image = m_image;
    const std::string backing =
        loop.empty() ? std::string()
                     : "/sys/block/" + loop.substr(loop.rfind('/') + 1) + "/loop/backing_file";
    const pid_t middle = fork();
    if (middle == 0) {
        // Twice forked, so that nothing that ends this process's children (a test runner's
        // time-out) ends the watcher, and nobody has to wait for it.
        if (fork() != 0) _exit(0);
        setsid();
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
            sigaction(sig, &ignore, nullptr);
        close(fds[1]);
        if (fds[0] != 3) dup2(fds[0], 3);
        close_range(4, ~0U, 0);
        const int null = open("/dev/null", O_RDWR);
        for (int i = 0; i < 3; ++i) dup2(null, i);
        if (null > 3) close(null);
        char c;
        ssize_t n;
        while ((n = read(3, &c, 1)) < 0 && errno == EINTR) {
        }
        if (n == 1) _exit(0);  // its owner unmounted it
        umount2(mount.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
        if (!loop.empty()) {
            // Only while the device still holds this image: another test may have it by now.
            char have[4096];
            const int b = open(backing.c_str(), O_RDONLY);
            const ssize_t len = b >= 0 ? read(b, have, sizeof have - 1) : -1;
            if (b >= 0) close(b);
            if (len > 0) {
                have[len] = 0;
                if (have[len - 1] == '\n') have[len - 1] = 0;
                if (std::strcmp(have, image.c_str()) == 0) DetachLoop(loop.c_str());
            }
        }
        _exit(0);
    }
    close(fds[0]);
    if (middle < 0) {
        close(fds[1]);
        return;
    }
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_watch = fds[1];
}

void RealDisk::Unmount(bool detach) {
    if (m_dev != 0) {
        // A descriptor still open on it (a child killed a moment ago): unmounted lazily.
        if (umount2(m_mount.c_str(), UMOUNT_NOFOLLOW) != 0)
            umount2(m_mount.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
        m_dev = 0;
        // The driver's daemon ends once its mount has: until then it holds its image.
        WaitUntil([&] { return !HeldOpen(m_loop.empty() ? m_image : m_loop); },
                  std::chrono::seconds(10));
    }
    if (m_watch >= 0) {
        // Unmounted: the watcher has nothing left to do.
        (void)!write(m_watch, "x", 1);
        close(m_watch);
        m_watch = -1;
    }
    if (!detach || m_loop.empty()) return;
    if (BackingFile(m_loop) == m_image) DetachLoop(m_loop.c_str());
    WaitUntil([&] { return BackingFile(m_loop) != m_image; }, std::chrono::seconds(10));
    m_loop.clear();
}

}  // namespace qeltest
