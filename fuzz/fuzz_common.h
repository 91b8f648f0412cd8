// Shared set-up of the fuzz targets: the toolkit initialised once, a private scratch folder
// (removed at exit), and the input written to a file there for the readers that take a path.
#pragma once

#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qelfuzz {

inline const std::string& Scratch() {
    static const std::string dir = [] {
        static wxInitializer init;
        wxLog::EnableLogging(false);
        std::string tmpl =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qelfuzz.XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    // Registered once the folder's name is made, so it runs before that name is destroyed.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Scratch(), ec);
    }) == 0;
    (void)removedAtExit;
    return dir;
}

inline wxString InputFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = Scratch() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return wxString::FromUTF8(path);
}

inline wxString ScratchFile(const char* name) { return wxString::FromUTF8(Scratch() + "/" + name); }

// Saves as SaveXmlDocument does (UTF-8, indent 2) but straight to the file: the program's
// save goes through a memory stream that grows in small steps, which costs seconds per
// profile under the address sanitizer (milliseconds without it).
inline bool SaveXml(wxXmlDocument& doc, const wxString& path) {
    doc.SetFileEncoding("UTF-8");
    return doc.Save(path, 2);
}

inline bool SameFile(const wxString& a, const wxString& b) {
    auto read = [](const wxString& p) {
        std::string s;
        FILE* f = std::fopen(p.utf8_string().c_str(), "rb");
        if (!f) return std::string("\1missing");
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
        return s;
    };
    return read(a) == read(b);
}

// A broken invariant: print it and abort, so libFuzzer keeps the input.
#define QELFUZZ_CHECK(cond)                                                               \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

}  // namespace qelfuzz
