// The profile write: memory check, write, and the formatting loop in a progress dialog.
#include "config/profile_writer.h"

#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "app/prompt.h"
#include "device/device_link.h"
#include "device/device_profile.h"

namespace {

// The progress view used when no factory is installed. It owns its dialog as a member, so
// destroying the view also closes the dialog.
class DialogFormatView : public FormatProgressView {
  public:
    explicit DialogFormatView(wxWindow* parent)
        : m_dialog(wxS("Прогресс..."), wxS("Идет форматирование памяти прибора"), 65535, parent,
                   wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                       wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME) {}
    // An empty message keeps the text already shown. After a cancel the dialog stays in its
    // cancelled state until Resume is called.
    bool Update(int value) override { return m_dialog.Update(value, wxEmptyString); }
    void Resume() override { m_dialog.Resume(); }

  private:
    wxGenericProgressDialog m_dialog;
};

// A local static is made on first use, so it is ready even if another file's static initialisation
// asks for it.
FormatViewFactory& Factory() {
    static FormatViewFactory f;
    return f;
}

void ShowError(const wxString& text, wxWindow* parent) {
    ShowMessage(text, wxS("Ошибка"), wxOK | wxICON_ERROR, parent);
}

}  // namespace

// The returned factory lets a caller install its own for a while and then put the former one back.
FormatViewFactory SetFormatViewFactory(FormatViewFactory factory) {
    FormatViewFactory old = Factory();
    Factory() = std::move(factory);
    return old;
}

std::unique_ptr<FormatProgressView> MakeFormatView(wxWindow* parent) {
    if (Factory()) return Factory()(parent);
    return std::make_unique<DialogFormatView>(parent);
}

// Blocks until the formatting ends, fails or is no longer followed. The memory check comes first,
// so a profile that does not fit is never sent. Stopping ends only the polling here: no command
// goes to the device.
uint32_t WriteProfileAndFollow(wxWindow* parent, DeviceLink& link, const DeviceProfile& profile,
                               uint16_t password) {
    uint32_t kb = 0, ram = 0;
    switch (CheckProfileMemory(&profile, &kb, &ram)) {
        case kProfileFits:
            break;
        case kProfileNotAligned:
            ShowError(wxS("Ошибка выравнивания журналов!"), parent);
            return kProfileWriteFailed;
        case kProfileTooLarge:
            ShowError(wxS("Ошибка - размер журналов слишком большой!"), parent);
            return kProfileWriteFailed;
        case kProfileRamExceeded:
            ShowError(wxS("Ошибка - недостаточно ОЗУ!"), parent);
            return kProfileWriteFailed;
        default:
            return kProfileWriteFailed;
    }

    if (link.WriteProfile(&profile, password) != kLinkOk) {
        ShowMessage(wxS("Ошибка при записи данных профиля"), wxS("Информация"),
                    wxOK | wxICON_INFORMATION, parent);
        return kProfileWriteFailed;
    }

    enum class End { Finished, Failed, Aborted } end;
    std::unique_ptr<FormatProgressView> view = MakeFormatView(parent);
    int progress = 0;
    for (;;) {
        // The view is updated before the first poll, so it starts at 0. A cancel asks first, and a
        // "no" resumes the view and goes on polling.
        if (!view->Update(std::min(progress, kFormatViewMax))) {
            if (AskYesNo(wxS("Прервать форматирование?"), wxS("Вопрос процесса"), parent,
                         wxICON_QUESTION)) {
                end = End::Aborted;
                break;
            }
            view->Resume();
        }
        // The pause keeps the loop from asking the device without a break.
        wxMilliSleep(10);
        int32_t value = 0;
        if (link.GetFormatStatus(&value) != kLinkOk) {
            end = End::Failed;
            break;
        }
        // -1 is the end mark and must be tested before the clamp below, which would turn it into 0
        // and keep the loop running.
        if (value == -1) {
            end = End::Finished;
            break;
        }
        // A value outside the range is pulled in: 70000 becomes 65535, and the view then gets
        // kFormatViewMax.
        progress = std::clamp<int32_t>(value, 0, 65535);
    }

    uint32_t status = kProfileWriteOk;
    wxString text = wxS("Форматирование завершено успешно.");
    if (end == End::Failed) {
        status = kProfileWriteFailed;
        text = wxS("Ошибка форматирования (возможно указан неверный пароль).");
    } else if (end == End::Aborted) {
        status = kProfileWriteStopped;
        text = wxS("Форматирование прервано пользователем!");
    }
    ShowMessage(text, wxS("Информация"), wxOK, parent);
    view.reset();
    return status;
}
