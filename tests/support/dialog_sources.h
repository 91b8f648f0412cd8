// What the Escape tables of the programs' dialogs compare against: the dialog classes the
// sources define, so that a dialog missing from a table fails it, and the files under a folder,
// so that a dialog left with Escape is seen to have written nothing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qeltest {

// Every class declared in the headers of the given source folders (relative to the source
// tree) that derives, directly or through another such class, from wxDialog or wxWizard.
std::set<std::string> DialogClassesIn(const std::vector<std::string>& folders);

// Every regular file under folder, by its path, with its contents (but the read-out's lock file,
// which stays in a folder a read-out began in).
std::map<std::string, std::string> FolderFiles(const std::string& folder);

}  // namespace qeltest
