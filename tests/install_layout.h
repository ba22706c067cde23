// What the install rules lay out, and how the install and package tests
// look at a tree: a map from each path below a root to what stands there.
#ifndef KX_TESTS_INSTALL_LAYOUT_H_
#define KX_TESTS_INSTALL_LAYOUT_H_

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/sandbox.h"

namespace kxtest {

inline constexpr const char* kPrograms[] = {"kxprintset", "kxformatlpr", "kxformatcups"};

// "dir", "file <mode>" or "link -> <target>" for each path below a root.
// Links are not followed.
using Tree = std::map<std::string, std::string>;

inline std::string OctalMode(const std::filesystem::path& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  char text[8];
  std::snprintf(text, sizeof text, "%04o", status.st_mode & 07777);
  return text;
}

inline Tree ListTree(const std::string& root) {
  namespace fs = std::filesystem;
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      tree[path] = "link -> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[path] = "dir";
    } else {
      tree[path] = "file " + OctalMode(it->path());
    }
  }
  return tree;
}

// Adds `path` and the folders above it, below the root, as folders.
inline void AddFolders(Tree* tree, std::filesystem::path path) {
  for (; !path.empty(); path = path.parent_path()) {
    (*tree)[path.string()] = "dir";
  }
}

// The driver's layout, with the administrator's links in sbin and the
// manual pages below `prefix` (a path below the root, such as "usr"). Each
// per-model name has a manual page that links to its program's; the pages'
// names end in `man_suffix` (".gz" once a package compressed them).
inline Tree ExpectedLayout(const std::string& prefix, const std::string& man_suffix = "") {
  Tree tree;
  const std::string man8 = prefix + "/share/man/man8";
  AddFolders(&tree, "opt/kelvox/libexec");
  AddFolders(&tree, prefix + "/sbin");
  AddFolders(&tree, man8);
  for (const char* program : kPrograms) {
    tree[std::string("opt/kelvox/libexec/") + program] = "file 0755";
    tree[man8 + "/" + program + ".8" + man_suffix] = "file 0644";
  }
  // kxlabels serves every model: one program on the administrator's path.
  tree[prefix + "/sbin/kxlabels"] = "file 0755";
  tree[man8 + "/kxlabels.8" + man_suffix] = "file 0644";
  // So does kxtestlabel.
  tree[prefix + "/sbin/kxtestlabel"] = "file 0755";
  tree[man8 + "/kxtestlabel.8" + man_suffix] = "file 0644";
  for (const std::string& model : AllModels()) {
    const std::string bin = "opt/kelvox/" + model + "/bin";
    AddFolders(&tree, bin + "/lpd");
    for (const std::string program : {"kxprintset", "kxformatlpr"}) {
      const std::string name = program + "_" + model;
      tree[bin + "/" + name] = "link -> ../../libexec/" + program;
      tree[prefix + "/sbin/" + name] = "link -> /" + bin + "/" + name;
    }
    tree[bin + "/lpd/kxformatcups_" + model] = "link -> ../../../libexec/kxformatcups";
    for (const char* program : kPrograms) {
      tree[man8 + "/" + program + "_" + model + ".8" + man_suffix] =
          std::string("link -> ") + program + ".8" + man_suffix;
    }
  }
  return tree;
}

// The Cockpit page's files below `prefix`: a CMake install puts them with
// the rest, the Debian package in a package of its own, cockpit-kx-labels.
// PatternFly's carried CSS goes with them, as the project's
// cockpit/patternfly holds it, without its README.md and VERSION.
inline void AddCockpitPage(Tree* tree, const std::string& prefix) {
  const std::string folder = prefix + "/share/cockpit/kx-labels";
  AddFolders(tree, folder);
  for (const char* file : {"manifest.json", "index.html", "kx-labels.css", "page.js", "tools.js",
                           "drawing.js", "access.js", "theme.js"}) {
    (*tree)[folder + "/" + file] = "file 0644";
  }
  const char* project = std::getenv("KX_SRC");
  const std::filesystem::path carried =
      std::filesystem::path(project != nullptr ? project : "") / "cockpit/patternfly";
  (*tree)[folder + "/patternfly"] = "dir";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(carried)) {
    const std::string relative = entry.path().lexically_relative(carried).string();
    if (relative == "README.md" || relative == "VERSION") {
      continue;
    }
    (*tree)[folder + "/patternfly/" + relative] = entry.is_directory() ? "dir" : "file 0644";
  }
}

// The entries in which `actual` differs from `expected`, a line each:
// "+ path: what" for one too many, "- path: what" for one missing, "" when
// the trees are the same.
inline std::string TreeDifferences(const Tree& actual, const Tree& expected) {
  std::string differences;
  for (const auto& [path, what] : actual) {
    const auto it = expected.find(path);
    if (it == expected.end() || it->second != what) {
      differences += "+ " + path + ": " + what + "\n";
    }
  }
  for (const auto& [path, what] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end() || it->second != what) {
      differences += "- " + path + ": " + what + "\n";
    }
  }
  return differences;
}

}  // namespace kxtest

#endif  // KX_TESTS_INSTALL_LAYOUT_H_
