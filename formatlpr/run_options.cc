/*
 * Splits the command line into the two stand-alone options and the words left over, and turns
 * those words back into an argv for code that reads pointers.
 */
#include "formatlpr/run_options.h"

#include <cstring>

RunOptions TakeRunOptions(int argc, const char* const* argv, std::vector<std::string>* words) {
  RunOptions options;
  words->assign(argv, argv + argc);
  std::vector<std::string> kept;
  if (argc > 0) {
    kept.emplace_back(argv[0]);
  }
  int at = 1;
  while (at < argc) {
    const char* word = argv[at];
    bool* option = std::strcmp(word, kDryRunOption) == 0 ? &options.dry_run
                   : std::strcmp(word, kJsonOption) == 0 ? &options.json
                                                         : nullptr;
    // A repeated option finds its flag already set, so it is kept as a switch together with the
    // word after it.
    if (option != nullptr && !*option) {
      *option = true;
      ++at;
      continue;
    }
    // A switch and the value after it, if there is one.
    kept.emplace_back(word);
    if (at + 1 < argc) {
      kept.emplace_back(argv[at + 1]);
    }
    at += 2;
  }
  // The copy made at the start is still whole here, so a lone "--json" stays among the words and
  // neither flag is reported.
  if (!options.dry_run) {
    return RunOptions{};
  }
  *words = std::move(kept);
  return options;
}

std::vector<const char*> ArgvOf(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) {
    // The pointers lead into the strings of `words`, which must outlive them unchanged.
    argv.push_back(word.c_str());
  }
  argv.push_back(nullptr);
  return argv;
}
