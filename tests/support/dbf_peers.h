// Other tools' reading of a table: python3-dbfread through tests/dbf_peer.py
// under Debian's own python3, and GDAL's ogrinfo.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace kalvent::testing {

// Full paths, because run_process starts programs with execv, which does not search PATH.
inline const char* const kDebianPython = "/usr/bin/python3";
inline const char* const kOgrinfo = "/usr/bin/ogrinfo";

// Empty when the peer can run; otherwise why not, for GTEST_SKIP.
inline std::string missing_python_module(const std::string& module) {
  if (!std::filesystem::exists(kDebianPython)) return "no /usr/bin/python3";
  // A failed import ends Python with a nonzero status. The name is pasted into the source text, so
  // it must be a plain module name.
  const ProcessResult result = run_process({kDebianPython, "-c", "import " + module});
  return result.status == 0 ? "" : "python3 module " + module + " is not installed";
}

inline std::string missing_ogrinfo() {
  return std::filesystem::exists(kOgrinfo) ? "" : "ogrinfo (gdal-bin) is not installed";
}

// The lines tests/dbf_peer.py prints for the mode; a failure names the error.
inline std::vector<std::string> peer_lines(const std::string& mode,
                                           const std::filesystem::path& table) {
  // Mode and path go as separate arguments with no shell between, so spaces in the path need no
  // quoting.
  const ProcessResult result = run_process(
      {kDebianPython, KALVENT_SOURCE_DIR "/tests/support/dbf_peer.py", mode, table.string()});
  std::vector<std::string> lines;
  // The error comes back as the only line, so a comparison with the expected lines fails and shows
  // it.
  if (result.status != 0) return {"dbf_peer.py failed: " + result.err};
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The values stay text as ogrinfo prints them; one it does not print stays empty.
struct OgrReading {
  std::string feature_count;
  // Each feature shown, by its number from 0: "NAME=Alice|QTY=12|...".
  std::map<int, std::string> features;
  std::string last_update;  // DBF_DATE_LAST_UPDATE
};

inline OgrReading ogr_reading(const std::filesystem::path& table) {
  const ProcessResult result = run_process({kOgrinfo, "-ro", "-al", table.string()});
  OgrReading reading;
  if (result.status != 0) {
    // The error stands in for the count, so a test that compares the count shows it.
    reading.feature_count = "ogrinfo failed: " + result.err;
    return reading;
  }
  std::istringstream in(result.out);
  // The feature that field lines belong to, null until the first one starts, so earlier lines are
  // not taken for fields. The pointer stays good as features are added, because a map does not
  // move its elements.
  std::string* feature = nullptr;
  for (std::string line; std::getline(in, line);) {
    const auto after = [&](const std::string& prefix) { return line.substr(prefix.size()); };
    if (line.starts_with("Feature Count: ")) {
      reading.feature_count = after("Feature Count: ");
    } else if (line.starts_with("  DBF_DATE_LAST_UPDATE=")) {
      reading.last_update = after("  DBF_DATE_LAST_UPDATE=");
    } else if (line.starts_with("OGRFeature(")) {
      // "OGRFeature(people):0" gives 0, the number after "):". The entry is made here, so a
      // feature with no field lines still appears, as an empty string.
      feature = &reading.features[std::stoi(line.substr(line.find("):") + 2))];
    } else if (feature != nullptr && line.starts_with("  ") && line.find(") = ") != line.npos) {
      // "  NAME (String) = Alice" gives "NAME", from after the indent to the next space, and
      // "Alice", from after ") = ".
      const std::string name = line.substr(2, line.find(' ', 2) - 2);
      if (!feature->empty()) *feature += "|";
      *feature += name + "=" + line.substr(line.find(") = ") + 4);
    }
  }
  return reading;
}

}  // namespace kalvent::testing
