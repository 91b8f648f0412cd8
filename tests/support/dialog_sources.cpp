// The dialog classes of the sources and the files of a folder, for the Escape tables.
#include "support/dialog_sources.h"

#include "device/name_lock.h"

#include <filesystem>
#include <regex>

#include "support/test_support.h"

namespace qeltest {

// Finds dialog classes by reading headers as text, and takes a snapshot of a folder for comparison
// before and after a step. The class search first records every base and derived pair from all the
// folders, then follows the pairs down from the two wx roots. Both functions skip a folder that
// can't be opened instead of throwing.
std::set<std::string> DialogClassesIn(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    // Single inheritance of the first base is all these sources use for a dialog.
    const std::regex decl(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))");
    // Pairs are collected before any are followed, because a derived class may be read before its
    // base.
    std::multimap<std::string, std::string> derived;  // base -> class
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (const fs::directory_entry& e :
             fs::directory_iterator(fs::path(QEL_SOURCE_DIR) / folder, ec)) {
            if (e.path().extension() != ".h") continue;
            const std::string text = ReadFile(e.path().string());
            for (std::sregex_iterator m(text.begin(), text.end(), decl), end; m != end; ++m)
                derived.emplace((*m)[2], (*m)[1]);
        }
    }
    std::set<std::string> found;
    std::vector<std::string> bases = {"wxDialog", "wxWizard"};
    while (!bases.empty()) {
        const std::string base = bases.back();
        bases.pop_back();
        const auto range = derived.equal_range(base);
        // With A derived from wxDialog and B from A, A is found and queued, then leads to B. A
        // class already found isn't queued again, so the loop ends.
        for (auto it = range.first; it != range.second; ++it)
            if (found.insert(it->second).second) bases.push_back(it->second);
    }
    return found;
}

std::map<std::string, std::string> FolderFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code ec;
    // An error while walking ends the walk and keeps the files read so far.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().parent_path().filename() != kReadoutFolderName)
            files[it->path().string()] = ReadFile(it->path().string());
    return files;
}

}  // namespace qeltest
