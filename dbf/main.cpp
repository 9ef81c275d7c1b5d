/*
 * Hands the arguments and standard streams to RunDbf and exits with its status.
 */
#include <cstdio>
#include <span>

#include "dbf/dbf_program.h"

int main(int argc, char** argv) {
  return kalvent::dbf::RunDbf(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                              stdout, stderr);
}
