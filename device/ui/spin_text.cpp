// Spin controls as number fields: their rule, and the GTK spin button's reading of its text.
#include "device/ui/spin_text.h"

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

#include <wx/spinctrl.h>

#include "device/ui/number_entry.h"

bool SpinNumberRule(wxWindow* w, NumberRule* rule) {
    if (auto* s = wxDynamicCast(w, wxSpinCtrl)) {
        *rule = WholeNumberRange(s->GetMin(), s->GetMax());
        return true;
    }
    if (auto* s = wxDynamicCast(w, wxSpinCtrlDouble)) {
        *rule = RealNumberRule(int(s->GetDigits()), s->GetMin(), s->GetMax());
        return true;
    }
    return false;
}

#ifdef __WXGTK__
namespace {

// A GTK spin button drops the keys of its numeric mode and reads and rewrites its text on its
// own (when it is left, on Enter, when asked for its value). Its numeric mode goes, and its
// reading follows the rule: a wrong text stays as typed and the value stays as it was. The
// toolkit's functions are found in the running program, which the toolkit is loaded into.
struct SpinHooks {
    wxWindow* spin;
    bool keepText = false;
    double keptValue = 0;  // the value the wrong text left in place
};

template <typename F>
F GtkFunction(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The toolkit's functions the hooks call, looked up when the first spin control is hooked.
struct GtkCalls {
    const char* (*entryText)(void*) = GtkFunction<decltype(entryText)>("gtk_entry_get_text");
    void* (*adjustment)(void*) =
        GtkFunction<decltype(adjustment)>("gtk_spin_button_get_adjustment");
    double (*value)(void*) = GtkFunction<decltype(value)>("gtk_adjustment_get_value");
    void (*setNumeric)(void*,
                       int) = GtkFunction<decltype(setNumeric)>("gtk_spin_button_set_numeric");
    unsigned long (*connect)(void*, const char*, void (*)(), void*, void (*)(void*, void*),
                             int) = GtkFunction<decltype(connect)>("g_signal_connect_data");
    bool Ok() const { return entryText && adjustment && value && setNumeric && connect; }
};

const GtkCalls& Gtk() {
    static const GtkCalls calls;
    return calls;
}

int SpinInput(void* button, double* value, void* data) {
    auto* hooks = static_cast<SpinHooks*>(data);
    const GtkCalls& gtk = Gtk();
    NumberRule rule;
    TypedNumber n;
    if (!SpinNumberRule(hooks->spin, &rule)) return 0;
    if (ReadTypedNumber(wxString::FromUTF8(gtk.entryText(button)), rule, &n)) {
        *value = n.value;
        return 1;
    }
    *value = gtk.value(gtk.adjustment(button));
    hooks->keepText = true;
    hooks->keptValue = *value;
    return 1;
}

// Right after a wrong text was read, its value unchanged: the text stays as typed. A new
// value (the arrows, a value set) is shown.
int SpinOutput(void* button, void* data) {
    auto* hooks = static_cast<SpinHooks*>(data);
    if (!hooks->keepText) return 0;
    hooks->keepText = false;
    const GtkCalls& gtk = Gtk();
    return gtk.value(gtk.adjustment(button)) == hooks->keptValue ? 1 : 0;
}

void Hook(wxWindow* spin) {
    const GtkCalls& gtk = Gtk();
    void* button = spin->GetHandle();
    if (!gtk.Ok() || !button) return;
    gtk.setNumeric(button, 0);
    auto* hooks = new SpinHooks{spin};
    auto release = [](void* data, void*) { delete static_cast<SpinHooks*>(data); };
    gtk.connect(button, "input", reinterpret_cast<void (*)()>(&SpinInput), hooks, release, 0);
    gtk.connect(button, "output", reinterpret_cast<void (*)()>(&SpinOutput), hooks, nullptr, 0);
}

}  // namespace

void KeepSpinTextAsTyped(wxWindow* spin) { Hook(spin); }
#else
void KeepSpinTextAsTyped(wxWindow*) {}
#endif
