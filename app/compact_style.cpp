// Compact toolbar and tab style, and scroll bars that are always drawn. On GTK the theme's
// padding decides how wide a toolbar button or a notebook tab is; a style sheet of the
// application's own narrows both. The GTK functions are looked up at run time (they are loaded
// with the toolkit), so no GTK headers are needed and other platforms simply skip this.
#include "app/compact_style.h"

#include <dlfcn.h>

#include <wx/window.h>

namespace {

const char kCss[] =
    "toolbar button { padding: 2px; }\n"
    "notebook > header > tabs > tab { padding-left: 6px; padding-right: 6px; }\n";

// GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
constexpr unsigned kPriorityApplication = 600;

}  // namespace

void ApplyCompactStyle() {
    static bool done = false;
    if (done) return;
    done = true;

    using NewFn = void* (*)();
    using LoadFn = int (*)(void*, const char*, long, void**);
    using ScreenFn = void* (*)();
    using AddFn = void (*)(void*, void*, unsigned);
    auto create = reinterpret_cast<NewFn>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    auto load = reinterpret_cast<LoadFn>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    auto screen = reinterpret_cast<ScreenFn>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
    auto add =
        reinterpret_cast<AddFn>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider_for_screen"));
    if (!create || !load || !screen || !add) return;
    void* scr = screen();
    if (!scr) return;
    void* provider = create();
    if (!provider) return;
    if (!load(provider, kCss, -1, nullptr)) return;
    add(scr, provider, kPriorityApplication);
}

void KeepScrollBarsDrawn(wxWindow* scrolled) {
    using TypeFn = unsigned long (*)();
    using IsAFn = int (*)(void*, unsigned long);
    using SetFn = void (*)(void*, int);
    auto type = reinterpret_cast<TypeFn>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
    auto isA = reinterpret_cast<IsAFn>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    auto set =
        reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
    if (!type || !isA || !set || !scrolled) return;
    // A window with scroll bars is a GTK scrolled window around its drawing area.
    void* widget = scrolled->GetHandle();
    if (widget && isA(widget, type())) set(widget, 0);
}
