// Drives modal report windows from inside their loops: each step runs in the innermost modal
// loop open when it is due, so a step that opens a dialog hands the next step to that dialog.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/wizard.h>

namespace qeltest {

// One-shot timers: each is a source of its own, so the next one fires inside a modal loop
// that the current step opened (an idle call would wait for the outer loop).
class StepTimer : public wxTimer {
  public:
    explicit StepTimer(std::function<void()> f) : m_f(std::move(f)) {}
    void Notify() override { m_f(); }

  private:
    std::function<void()> m_f;
};

struct ScriptState {
    std::vector<std::function<void()>> steps;
    std::vector<std::unique_ptr<StepTimer>> timers;
};

inline void RunSteps(std::shared_ptr<ScriptState> state, size_t i) {
    if (i >= state->steps.size()) return;
    std::weak_ptr<ScriptState> weak = state;
    state->timers.push_back(std::make_unique<StepTimer>([weak, i] {
        if (auto s = weak.lock()) {
            RunSteps(s, i + 1);
            s->steps[i]();
        }
    }));
    state->timers.back()->StartOnce(20);
}

// Schedules the steps; call before the modal run and keep the result while it runs: dropping
// it stops the steps not run yet.
[[nodiscard]] inline std::shared_ptr<ScriptState> Script(std::vector<std::function<void()>> steps) {
    auto state = std::make_shared<ScriptState>();
    state->steps = std::move(steps);
    RunSteps(state, 0);
    return state;
}

// A button click as the user's: the event comes from the button.
inline void Press(wxWindow* top, int id) {
    wxWindow* b = top->FindWindow(id);
    if (!b) return;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(click);
}

// The shown top-level window of type T created last.
template <typename T>
T* TopOf() {
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* w = dynamic_cast<T*>(*it); w && w->IsShown()) return w;
    return nullptr;
}

// The text fields under w in creation order.
inline void CollectTexts(wxWindow* w, std::vector<wxTextCtrl*>& out) {
    for (wxWindow* c : w->GetChildren()) {
        if (auto* t = dynamic_cast<wxTextCtrl*>(c)) out.push_back(t);
        CollectTexts(c, out);
    }
}
inline std::vector<wxTextCtrl*> Texts(wxWindow* w) {
    std::vector<wxTextCtrl*> out;
    CollectTexts(w, out);
    return out;
}

}  // namespace qeltest
