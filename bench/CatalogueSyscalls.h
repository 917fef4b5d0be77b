#pragma once

#include <map>
#include <string>

// The system calls that one run of the rebuild makes on the catalogue's two
// files, Songs.list.new and Songs.list, as strace sees them: every call that
// names either file or works on a descriptor of one.
struct CatalogueSyscalls {
    std::map<std::string, long> calls; // by system call
    long total = 0;
    std::string reason; // why nothing was counted, when nothing was
};

// Runs the rebuild once under strace in the library folder, the one whose
// VIDEO tree it walks.
CatalogueSyscalls countCatalogueSyscalls(const std::string &rebuildTool, const std::string &folder,
                                         const std::string &traceFile);
