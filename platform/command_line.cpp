/*
 * Parses a program's arguments into options and operands, and prints its help, version and usage
 * errors. A Reader walks the arguments once, checks each option against the two built-in ones and
 * the program's own list, and throws UsageError at the first mistake. ReadCommandLine wraps this
 * for a main function: it either hands back the parsed line, or prints what is due and leaves an
 * exit status.
 */
#include <algorithm>
#include <cstdio>

#include <kalvent/platform/command_line.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

constexpr OptionSpec kHelp{"help", 'h'};
constexpr OptionSpec kVersion{"version", 'V'};

class Reader {
 public:
  Reader(std::span<const char* const> arguments, std::span<const OptionSpec> options)
      : arguments_(arguments), options_(options) {}

  CommandLine read() {
    bool options_ended = false;
    // Starts at 1 to pass over the program's name. next_ is a member because take_next also
    // advances it, so an option's value is not read again as an argument.
    for (next_ = 1; next_ < arguments_.size();) {
      const std::string_view argument = arguments_[next_++];
      // A lone "-" is an operand, and after "--" so is everything else, even words that start with
      // a dash.
      if (options_ended || argument == "-" || !argument.starts_with('-')) {
        line_.operands.emplace_back(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument.starts_with("--")) {
        read_long(argument.substr(2));
      } else {
        read_letters(argument.substr(1));
      }
    }
    return std::move(line_);
  }

 private:
  const OptionSpec* find(auto matches) const {
    // The built-in options are tried first, so a program's own option with the same name or letter
    // is never reached.
    if (matches(kHelp)) return &kHelp;
    if (matches(kVersion)) return &kVersion;
    const auto found = std::ranges::find_if(options_, matches);
    return found == options_.end() ? nullptr : &*found;
  }

  void read_long(std::string_view text) {
    const std::size_t equals = text.find('=');
    // Without '=' the position is npos and substr takes the whole text as the name.
    const std::string_view name = text.substr(0, equals);
    const OptionSpec* spec = find([&](const OptionSpec& o) { return o.name == name; });
    const std::string shown = "--" + std::string(name);
    if (!spec) throw UsageError("unknown option '" + shown + "'");
    std::optional<std::string> value;
    if (equals != std::string_view::npos) {
      if (spec->value == OptionSpec::Value::kNone) {
        throw UsageError("option '" + shown + "' takes no value");
      }
      // "--name=" gives an empty value, which is not the same as no value: CommandLine::value then
      // returns an empty string instead of nullopt.
      value = std::string(text.substr(equals + 1));
    } else if (spec->value == OptionSpec::Value::kRequired) {
      value = take_next(shown);
    }
    add(*spec, std::move(value));
  }

  void read_letters(std::string_view letters) {
    // Letters without a value can be run together; the first one that takes a value ends the word.
    // If v takes none and o takes one, "-vofile" adds v, then o with "file". An '=' is not special
    // here: "-o=file" gives "=file".
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char letter = letters[i];
      const OptionSpec* spec = find([&](const OptionSpec& o) { return o.letter == letter; });
      const std::string shown = std::string("-") + letter;
      if (!spec) throw UsageError("unknown option '" + shown + "'");
      if (spec->value == OptionSpec::Value::kNone) {
        add(*spec, std::nullopt);
        continue;
      }
      // The rest of the word is the value; a required one may be the next.
      std::optional<std::string> value;
      if (i + 1 < letters.size()) {
        value = std::string(letters.substr(i + 1));
      } else if (spec->value == OptionSpec::Value::kRequired) {
        value = take_next(shown);
      }
      add(*spec, std::move(value));
      return;
    }
  }

  std::string take_next(const std::string& shown) {
    if (next_ >= arguments_.size()) throw UsageError("option '" + shown + "' needs a value");
    // The next argument is taken whatever it looks like, so a value may start with a dash, and
    // "--" taken here does not end the options.
    return arguments_[next_++];
  }

  void add(const OptionSpec& spec, std::optional<std::string> value) {
    // Compares addresses, not names, which works because find returns pointers to these two
    // constants themselves.
    if (&spec == &kHelp) {
      line_.help = true;
    } else if (&spec == &kVersion) {
      line_.version = true;
    } else {
      line_.options.push_back({std::string(spec.name), std::move(value)});
    }
  }

  std::span<const char* const> arguments_;
  std::span<const OptionSpec> options_;
  std::size_t next_ = 1;
  CommandLine line_;
};

}  // namespace

bool CommandLine::has(std::string_view name) const {
  return std::ranges::any_of(options, [&](const GivenOption& o) { return o.name == name; });
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
  std::optional<std::string> last;
  for (const GivenOption& option : options) {
    // The last value given wins; a later use of the option without a value does not clear it.
    if (option.name == name && option.value) last = option.value;
  }
  return last;
}

std::vector<std::string> CommandLine::values(std::string_view name) const {
  std::vector<std::string> all;
  for (const GivenOption& option : options) {
    if (option.name == name && option.value) all.push_back(*option.value);
  }
  return all;
}

CommandLine ParseCommandLine(std::span<const char* const> arguments,
                             std::span<const OptionSpec> options) {
  return Reader(arguments, options).read();
}

int ReportUsageError(const ProgramTexts& texts, std::string_view problem) {
  const std::string program = program_name();
  // The precision bounds the print because a string_view need not end in a NUL.
  std::fprintf(stderr, "%s: %.*s\n", program.c_str(), static_cast<int>(problem.size()),
               problem.data());
  std::fwrite(texts.usage.data(), 1, texts.usage.size(), stderr);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program.c_str());
  return kExitFatal;
}

int WriteHelp(const ProgramTexts& texts) {
  for (const std::string_view part : {texts.help, texts.usage, texts.details}) {
    std::fwrite(part.data(), 1, part.size(), stdout);
  }
  return kExitNormal;
}

int WriteVersion(const ProgramTexts& texts) {
  std::printf("%s %.*s\n", program_name().c_str(), static_cast<int>(texts.version.size()),
              texts.version.data());
  return kExitNormal;
}

std::optional<CommandLine> ReadCommandLine(std::span<const char* const> arguments,
                                           std::span<const OptionSpec> options,
                                           const ProgramTexts& texts, int& status) {
  try {
    CommandLine line = ParseCommandLine(arguments, options);
    // Looked at only once the whole line has parsed, so a mistake anywhere is reported even when
    // help was asked for. Help goes before version when both are given.
    if (line.help) {
      status = WriteHelp(texts);
    } else if (line.version) {
      status = WriteVersion(texts);
    } else {
      return line;
    }
  } catch (const UsageError& error) {
    status = ReportUsageError(texts, error.what());
  }
  // Reached with status set on each path; when a line is returned instead, status keeps the
  // caller's value.
  return std::nullopt;
}

}  // namespace kalvent::platform
