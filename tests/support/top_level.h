// The top-level windows a handler opened, found by type: the shown one, or the modal one a
// modal loop is running.
#pragma once

#include <wx/dialog.h>
#include <wx/toplevel.h>

namespace qeltest {

// The shown top-level window of type T, or null.
template <class T>
T* FindTopLevel() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w))
            if (t->IsShown()) return t;
    return nullptr;
}

// The modal dialog of type T, or null.
template <class T>
T* TopDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (T* d = dynamic_cast<T*>(w))
            if (d->IsModal()) return d;
    return nullptr;
}

}  // namespace qeltest
