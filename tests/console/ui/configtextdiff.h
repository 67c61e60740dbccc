// What changed between two configuration texts as the console writes them
// (TCL or JSON): the names of the variables whose lines differ.
#pragma once

#include <algorithm>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace config_text_test {

// The text's lines, sorted; a JSON line loses its trailing comma (a new
// last member moves it).
inline std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == ',') line.pop_back();
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The variables whose lines differ between two configuration texts; a
// differing line that is not a variable's shows as "?" and the line.
// Namespace lines (a namespace that appears or goes) are left out when
// `namespaceLines` is false.
inline std::set<std::string> ChangedVariables(const std::string& before, const std::string& after,
                                              bool namespaceLines = true) {
  const std::vector<std::string> a = SortedLines(before), b = SortedLines(after);
  std::vector<std::string> diff;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(diff));
  static const std::regex tcl(R"re(^\s*variable (\S+) )re"), json(R"re(^\s*"([^"]+)":\t")re");
  std::set<std::string> names;
  for (const std::string& line : diff) {
    std::smatch m;
    if (std::regex_search(line, m, tcl) || std::regex_search(line, m, json)) {
      names.insert(m[1]);
    } else if (namespaceLines ||
               (line.find_first_not_of(" \t{}") != std::string::npos &&
                line.find("namespace eval") == std::string::npos && line.find("\":\t{") == std::string::npos)) {
      names.insert("?" + line);
    }
  }
  return names;
}

}  // namespace config_text_test
