// The registration thread (stand-in until registration is built: it idles until it is
// asked to stop).
#pragma once

#include <wx/thread.h>

class MyFrame;

class DBThread : public wxThread {
public:
    // Joinable: the main window deletes it and waits for it at exit.
    explicit DBThread(MyFrame* frame);

    MyFrame* m_frame;

protected:
    ExitCode Entry() override;
};
