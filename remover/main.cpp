#include <span>

#include "remover/batch.h"

int main(int argc, char** argv) {
  return kalvent::remover::RunProgram(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
