// Tells a test that waits for it that the program is ready: its pid in a
// file that appears whole, by rename, so that no half-written file is read.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

inline void announce_ready(const std::string& path) {
  const std::string temporary = path + ".part";
  std::ofstream(temporary) << ::getpid() << "\n";
  std::rename(temporary.c_str(), path.c_str());
}
