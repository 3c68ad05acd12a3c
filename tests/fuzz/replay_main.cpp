// The plain driver of the fuzz targets, for builds that are not fuzzing: one
// program holds every target, each under the name the build gave its entry
// (fuzz_targets.inc).  It runs the target named first once on every file
// named after it, or on every file of every directory named (sorted, so
// that runs are repeatable), and says how many it ran.  Arguments starting
// with "-" are libFuzzer's options and are passed over, so that a corpus is
// replayed with the same options either way.  A fault ends the run through
// the sanitizers, as libFuzzer's would.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

#define FUZZ_TARGET(name) extern "C" int FuzzTarget_##name(const std::uint8_t*, std::size_t);
#include "fuzz_targets.inc"
#undef FUZZ_TARGET

namespace {

struct Target {
  const char* name;
  FuzzEntry entry;
};

constexpr Target kTargets[] = {
#define FUZZ_TARGET(name) {#name, FuzzTarget_##name},
#include "fuzz_targets.inc"
#undef FUZZ_TARGET
};

bool RunFile(FuzzEntry entry, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string target = argc > 1 ? argv[1] : "";
  const Target* chosen = std::find_if(std::begin(kTargets), std::end(kTargets),
                                      [&](const Target& t) { return target == t.name; });
  if (chosen == std::end(kTargets)) {
    std::fprintf(stderr, "replay: no fuzz target \"%s\" (usage: %s TARGET FILE_OR_DIRECTORY...)\n",
                 target.c_str(), argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("-")) continue;
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs (usage: %s TARGET FILE_OR_DIRECTORY...)\n", argv[0]);
    return 2;
  }
  for (const auto& input : inputs) {
    if (!RunFile(chosen->entry, input)) return 1;
  }
  std::printf("replay: %zu inputs of %s ran\n", inputs.size(), chosen->name);
  return 0;
}
