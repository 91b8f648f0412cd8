// Compact toolbar and tab style, and scroll bars that are always drawn. On GTK the theme's
// padding decides how wide a toolbar button or a notebook tab is; a style sheet of the
// application's own narrows both. The GTK functions are looked up at run time (they are loaded
// with the toolkit), so no GTK headers are needed and other platforms simply skip this.
#include "app/compact_style.h"

#include <dlfcn.h>

namespace {

const char kCss[] =
    "toolbar button { padding: 2px; }\n"
    "notebook > header > tabs > tab { padding-left: 6px; padding-right: 6px; }\n";

// GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
constexpr unsigned kPriorityApplication = 600;

const char kOverlayScrolling[] = "gtk-overlay-scrolling";

// GTK draws a scroll bar as a thin overlay that shows only under the pointer, so nothing tells
// that a page goes on past the edge; with the desktop setting off, every scrolled window of
// the program keeps its bars in a strip of their own.
void TurnOverlayScrollingOff() {
    using SettingsFn = void* (*)();
    using FindFn = void* (*)(void*, const char*);
    using SetFn = void (*)(void*, const char*, ...);
    auto settings = reinterpret_cast<SettingsFn>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    auto find = reinterpret_cast<FindFn>(dlsym(RTLD_DEFAULT, "g_object_class_find_property"));
    auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "g_object_set"));
    if (!settings || !find || !set) return;
    void* object = settings();
    if (!object) return;
    // A GObject starts with its class pointer; older toolkits lack the setting.
    void* objectClass = *static_cast<void**>(object);
    if (!find(objectClass, kOverlayScrolling)) return;
    set(object, kOverlayScrolling, 0, static_cast<void*>(nullptr));
}

}  // namespace

void ApplyCompactStyle() {
    static bool done = false;
    if (done) return;
    done = true;
    TurnOverlayScrollingOff();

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
