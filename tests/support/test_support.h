// Small helpers shared by all test programs: temporary folders, polling with a deadline,
// reading files, and pumping the GUI event loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qeltest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Polls cond until it holds or the deadline passes; returns the last result.
bool WaitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Like WaitUntil, but also runs pending GUI events between polls (GUI tests only).
bool PumpUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Runs pending GUI events for about the given time (GUI tests only).
void PumpFor(std::chrono::milliseconds span);

std::string ReadFile(const std::string& path);
std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// Path of a built program in build/bin (qel-sim, qelcenter, ...).
std::string BinPath(const std::string& program);

}  // namespace qeltest
