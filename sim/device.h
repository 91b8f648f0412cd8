// The simulated device: register contents and access, clock, applied settings, password latch
// and command machines, all under one mutex that the servers take for each request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/measure.h"
#include "sim/options.h"
#include "sim/registers.h"

namespace qelsim {

// Who sent a request: "tcp" with the peer's IPv4 text, or "rtu".
struct Peer {
    std::string via;
    std::string ip;
};

// Lets a later part of the device own a register range (firmware update, ...).
struct RegisterHook {
    int lo = 0, hi = -1;
    // Before a write lands in the registers: 0 or an exception code.
    std::function<int(int first, int n, const uint16_t* values, const Peer&)> checkWrite;
    // After a write landed.
    std::function<void(int first, int n, const Peer&)> afterWrite;
    // Before a read is answered (refresh words, count read-backs).
    std::function<void(int first, int n)> beforeRead;
};

class Device {
  public:
    explicit Device(const Options& opts);

    std::mutex& Mutex() const { return m_mutex; }
    Registers& Regs() { return m_regs; }
    Faults& GetFaults() { return m_faults; }
    const Options& GetOptions() const { return m_opts; }

    // --- Request path; the caller holds mutex(). ---
    // Access and state checks of a request: 0 or the exception code.
    int CheckRead(int first, int n);
    int CheckWrite(int fc, int first, int n, const uint16_t* values, const Peer& peer);
    // Refreshes the words of a read and counts read-backs of pending commands.
    void BeforeRead(int first, int n);
    // Refreshes live, clock and identification words without counting anything.
    void Refresh(int first, int n);
    void AfterWrite(int first, int n, const Peer& peer);
    void AddHook(const RegisterHook& hook);

    // --- Time. ---
    int64_t SimMs() const;   // monotonic simulated milliseconds
    int64_t WallMs() const;  // device wall clock (fields taken as UTC), ms
    int64_t WallSeconds() const { return FloorDiv(WallMs(), 1000); }
    uint32_t NtpTime() const;
    void Advance(std::chrono::milliseconds span);

    // Modbus address for RTU (the committed 24050).
    int RtuAddress() const;
    // Firmware version text shown at 33-48.
    void SetFirmwareVersion(const std::string& v);
    std::string FirmwareVersion() const { return m_fwVersion; }
    // (a<<16)|(b<<8)|c of the version text.
    static uint32_t VersionNumber(const std::string& text);
    int DetectorCount() const { return m_detectors; }

    // Profile in force (what the last successful command applied).
    uint16_t ActiveProfile(int n) const { return m_active[n]; }
    bool Formatting() const { return m_format.busy; }
    // Called (under the mutex) when a formatting has ended successfully.
    void OnFormatted(std::function<void()> f) { m_formatted.push_back(std::move(f)); }
    // Makes the staged registers the profile in force without formatting (start-up profile).
    void AdoptStagedProfile() { ActivateProfile(); }
    // Base register of detector d.
    static int DetectorBase(int d) { return d < 8 ? 20000 + 200 * d : 36000 + 200 * (d - 8); }

    // Applied (committed) value of a settings register.
    uint16_t Applied(int n) const { return m_applied[n]; }
    MeasureParams GetMeasureParams() const;
    void SetEventSource(const EventSource* events) { m_events = events; }

  private:
    static int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    void DefineMap();
    void LoadDefaults();
    bool PasswordMatches() const;
    bool PasswordOk();  // and clears the latch
    void CommitSettings();
    void RevertSettings();
    bool Overlaps(int first, int n, int lo, int hi) const {
        return first <= hi && first + n - 1 >= lo;
    }
    void WriteClockWords();
    void DefineProfile();
    void RevertProfile();
    void ActivateProfile();
    int ValidateProfile(int command);
    void StartFormat(int command);
    void UpdateFormat();
    void WriteIdentWords();

    mutable std::mutex m_mutex;
    Options m_opts;
    Registers m_regs;
    Faults m_faults;
    const EventSource* m_events = nullptr;
    std::vector<RegisterHook> m_hooks;
    std::string m_fwVersion;
    int m_detectors = 16;

    // Time: simulated ms run at time-scale from the start, plus advance(); the wall clock is
    // m_wallBaseMs at simulated m_simBaseMs.
    std::chrono::steady_clock::time_point m_steadyStart;
    int64_t m_advanceMs = 0;
    int64_t m_wallBaseMs = 0;
    int64_t m_simBaseMs = 0;
    int64_t m_originWall = 0;

    std::vector<uint16_t> m_applied;  // indexed by register number
    int m_digits[4] = {-1, -1, -1, -1};

    // Settings commit (25000).
    bool m_commitPending = false;
    bool m_commitStuck = false;
    int m_commitReads = 0;
    int64_t m_commitStartMs = 0;
    // Clock set (19020).
    bool m_clockPending = false;
    int m_clockReads = 0;

    // Profile: the registers are a staging area; m_active holds the profile in force.
    std::vector<int> m_profileRegs;    // every staged register, in order
    std::vector<uint16_t> m_active;    // indexed by register number
    std::vector<uint8_t> m_busyGuard;  // registers refused while formatting
    struct Format {
        bool busy = false;
        int command = 0;
        int64_t startMs = 0;
        int64_t durationMs = 2000;
        int error = 0;
        bool never = false;
        bool fullProgress = false;
    } m_format;
    std::vector<std::function<void()>> m_formatted;
};

}  // namespace qelsim
