// The firmware update sequence.
#include "updater/update_sequence.h"

#include "updater/code_page.h"
#include "updater/modbus_tcp_client.h"
#include "updater/tftp_server.h"

#include <wx/filename.h>

#include <chrono>
#include <cstring>

namespace {
// Drives one update in a fixed order: check the file name, read the version over Modbus, write the
// address and name registers, start the TFTP server, give the start command, then answer requests
// until two transfers succeed. A failure before the start command ends the run with its own
// outcome, while a failed start command is only logged. The Modbus connection stays open until the
// end, and the sink receives the progress lines and error boxes.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

void SetForeignText(TftpRequest& request) {
    request.m_errorText = wxString::Format("Client %s not allowed", request.m_clientAddr);
}
}  // namespace

// The array starts zeroed, so a short name is NUL-padded; a name of 64 bytes fills it and has no
// terminator. Longer input is cut at 64 bytes.
std::array<uint16_t, kRegFileNameCount> FileNameRegisters(const wxString& name) {
    unsigned char bytes[kRegFileNameCount * 2] = {};
    std::string b = qelupd::ToCodePage8(name);
    std::memcpy(bytes, b.data(), b.size() < sizeof bytes ? b.size() : sizeof bytes);
    std::array<uint16_t, kRegFileNameCount> regs{};
    // Low byte first: bytes 0x41, 0x42 become register 0x4241.
    for (int k = 0; k < kRegFileNameCount; ++k)
        regs[k] = static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    return regs;
}

UpdateOutcome RunUpdate(const UpdateParams& params, UpdateSink& sink) {
    if (params.firmwareFile.empty()) {
        sink.Error(U("Не выбран файл прошивки!"), U("Ошибка"));
        return UpdateOutcome::kNoFile;
    }
    sink.Log(U("Обновляется... \n"));

    wxFileName fw(params.firmwareFile);
    const wxString root = fw.GetPath(wxPATH_GET_VOLUME);
    const wxString name = fw.GetFullName();
    // Checked before anything is sent to the device, as FileNameRegisters would cut a longer name
    // silently.
    if (name.length() > kMaxFileNameChars) {
        sink.Error(U("Слишком длинное имя файла (>64 символов)!"), U("Ошибка"));
        return UpdateOutcome::kNameTooLong;
    }
    const std::array<uint16_t, kRegFileNameCount> nameRegs = FileNameRegisters(name);

    ModbusTcpClient modbus;
    UpdateOutcome outcome = UpdateOutcome::kDone;
    // A one-pass loop: break leaves from any step and still reaches modbus.Close() below.
    do {
        if (modbus.Connect(params.address, params.modbusPort, params.modbusTimeoutMs,
                           params.modbusRetries) == -1) {
            sink.Log(U("Ошибка открытия устройства. \n"));
            outcome = UpdateOutcome::kOpenFailed;
            break;
        }
        sink.Log(U("Открыто устройство с адресом : ") + params.address + "\n");

        wxString version;
        if (modbus.ReadString(kRegVersion, kRegVersionCount, version) == -1) {
            sink.Log(U("Ошибка чтения modbus (sw ver). \n"));
            outcome = UpdateOutcome::kVersionFailed;
            break;
        }
        sink.Log(U("Текущая версия прошивки : ") + version + "\n");

        const uint16_t zeros[kRegUpdateAddressCount] = {};
        if (modbus.WriteRegisters(kRegUpdateAddress, kRegUpdateAddressCount, zeros) == -1) {
            sink.Log(U("Ошибка записи в modbus (ipaddr). \n"));
            outcome = UpdateOutcome::kAddressFailed;
            break;
        }
        if (modbus.WriteRegisters(kRegFileName, kRegFileNameCount, nameRegs.data()) == -1) {
            sink.Log(U("Ошибка записи в modbus (filename). \n"));
            outcome = UpdateOutcome::kNameFailed;
            break;
        }

        TftpServer server;
        // The server listens before the start command is written, so the device's first request
        // finds an open port.
        if (tftp_server_init(&server, root, params.tftpPort) != 0) {
            sink.Log(
                wxString::Format(U("Не удалось запустить TFTP сервер: %s \n"), server.m_errorText));
            outcome = UpdateOutcome::kTftpFailed;
            break;
        }
        // Compared as text with each sender below, so the address must be in the same dotted form.
        server.m_allowedClient = params.address;
        sink.Log(U("TFTP сервер запущен.... \n"));

        // The device's fetch, not its answer, tells whether it took the start command (it may
        // start without answering); a failed write is told before the wait it may end in.
        if (modbus.WriteRegister(kRegUpdateCommand, 1) == -1)
            sink.Log(U("Ошибка записи в modbus (start). \n"));

        int successes = 0;
        using Clock = std::chrono::steady_clock;
        const long waitMs =
            params.requestWaitMs > 0 ? params.requestWaitMs : server.m_requestTimeout;
        // One deadline covers the whole wait. With 15000 ms, a foreign datagram after 4000 ms
        // leaves 11000 ms for the device, so strangers can't prolong it.
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (successes < 2) {
            // A fresh record for each pass, so no address, byte count or error text carries over
            // from the previous request.
            TftpRequest request;
            const long left = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count());
            // The time can run out between two receives, for example while a foreign request is
            // answered; this is reported as a receive timeout.
            if (left <= 0) {
                sink.Log(
                    U("Ошибка в запросе: Recv failed (The timeout for this operation "
                      "expired.) \n"));
                outcome = UpdateOutcome::kIncomplete;
                break;
            }
            const int rc = tftp_receive_request(&server, &request, static_cast<int>(left));
            // Only the device's own datagrams are parsed and can end the wait: one from anyone
            // else is answered (when it can be) or dropped, logged, and the wait goes on.
            const wxString sender = wxString::FromAscii(request.m_clientAddr);
            if (!sender.empty() && sender != server.m_allowedClient) {
                request.m_errorText.clear();
                SetForeignText(request);
                if (rc == 0) tftp_handle_request(&request);
                sink.Log(wxString::Format(U("Ошибка: %s \n"), request.m_errorText));
                continue;
            }
            // Reached with the device's address or with none, so a timeout or a bad datagram from
            // the device ends the update.
            if (rc != 0) {
                sink.Log(wxString::Format(U("Ошибка в запросе: %s \n"), request.m_errorText));
                outcome = UpdateOutcome::kIncomplete;
                break;
            }
            sink.Log(wxString::Format(
                "%s: %s %s \n", request.m_clientAddr, tftp_opcode_name(request.m_opcode),
                qelupd::FromCodePage8(request.m_fileName, std::strlen(request.m_fileName))));
            const int handled = tftp_handle_request(&request);
            // Renewed after each handled device request, even a failed one, so the time a transfer
            // took isn't charged to the next wait.
            deadline = Clock::now() + std::chrono::milliseconds(waitMs);
            if (handled != 0) {
                sink.Log(wxString::Format(U("Ошибка: %s \n"), request.m_errorText));
                // A failed transfer isn't counted, and the device may ask again within the new
                // deadline.
                continue;
            }
            sink.Log(wxString::Format(U("OK, %lu байт \n"), request.m_bytes));
            ++successes;
        }
        tftp_server_free(&server);
        if (successes >= 2) sink.Log(U("Обновление завершено \n"));
    } while (false);
    modbus.Close();
    return outcome;
}
