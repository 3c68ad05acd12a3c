#include "editing/calculator_file.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/paths.h"
#include "platform/work_file.h"
#include "session/session.h"

namespace {

constexpr const char* kCalculatorFileName = "ZEKCALC.TMP";
constexpr int kStateLines = 3;
// A calculator file is about 1 KB; what lies beyond this is not read.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The terminal directory's file; when the session names no terminal
// directory, the work directory's.  The current directory is the
// installation's root, shared by every operator of the server: the first
// operator's tape there would be the only one ever kept, since nobody may
// read or replace another user's work file.
std::string CalculatorFilePath() {
  const std::string& dir = session.terminalDir.empty() ? session.workDir : session.terminalDir;
  return HostPath(dir + kCalculatorFileName);
}

// ---- The file on the host ---------------------------------------------------

// The calculator file is a work file: read only when it is a regular file of
// this user, never through a symbolic link; at most kMaxFileBytes of it.
std::optional<std::string> ReadCalculatorBytes(const std::string& path) {
  File file;
  std::string bytes;
  if (OpenWorkFile(path, WorkFileMode::kOpenOrCreate, file) || file.ReadAt(0, kMaxFileBytes, bytes)) {
    return std::nullopt;
  }
  return bytes;
}

// A new copy for this user alone, on the disk before it is renamed over the
// file: a crash or a full disk leaves the old tape or the new, never a part.
FileError WriteCalculatorBytes(const std::string& path, std::string_view bytes) {
  FileReplacement copy;
  FileError error = copy.Begin(path);
  if (!error) error = copy.Write(bytes);
  if (!error) error = copy.Commit(/*durable=*/true);
  return error;
}

// ---- Reading ------------------------------------------------------------------

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty() && lines.size() < kStateLines + kTapeLines) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// The values of one line: a value in double quotes runs to the closing
// quote, any other to the next comma; blanks around values are dropped.
std::vector<std::string_view> SplitValues(std::string_view line) {
  std::vector<std::string_view> values;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t end;
    if (i < line.size() && line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      end = close == std::string_view::npos ? line.size() : close;
      values.push_back(line.substr(i + 1, end - i - 1));
      end = line.find(',', end);
    } else {
      end = line.find(',', i);
      std::string_view value = line.substr(i, end == std::string_view::npos ? end : end - i);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      values.push_back(value);
    }
    if (end == std::string_view::npos) return values;
    i = end + 1;
  }
}

// A number in plain decimal ("-12.5", ".5"), also with an exponent written
// with E or D (double precision); nothing for anything else, and for numbers
// beyond the 64-bit range.
std::optional<double> ParseNumber(std::string_view text) {
  std::string plain;
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') plain += text[i++];
    return i - start;
  };
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    plain += '.';
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && std::string_view("EeDd").find(text[i]) != std::string_view::npos) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) plain += text[i++];
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The values of one line, read into the state's members in order; a value
// that is missing or cannot be trusted leaves its member alone.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : values_(SplitValues(line)) {}

  void Number(double& out) {
    if (const auto value = NextNumber()) out = *value;
  }
  void Whole(std::int16_t& out, int low, int high) {
    const auto value = NextNumber();
    if (value && *value == std::trunc(*value) && *value >= low && *value <= high) {
      out = static_cast<std::int16_t>(*value);
    }
  }
  void Flag(bool& out) {
    const auto value = NextNumber();
    if (value && (*value == 0 || *value == -1)) out = *value != 0;
  }
  // One of the texts given.
  void Choice(std::string& out, std::initializer_list<std::string_view> choices) {
    const auto value = Next();
    for (std::string_view choice : choices) {
      if (value == choice) out = choice;
    }
  }
  void ShortText(std::string& out, std::size_t longest) {
    const auto value = Next();
    if (value && value->size() <= longest) out = *value;
  }

 private:
  std::optional<std::string_view> Next() {
    if (next_ >= values_.size()) return std::nullopt;
    return values_[next_++];
  }
  std::optional<double> NextNumber() {
    const auto value = Next();
    return value ? ParseNumber(*value) : std::nullopt;
  }

  std::vector<std::string_view> values_;
  std::size_t next_ = 0;
};

void ReadTapeLine(std::string_view line, TapeLine& tape) {
  LineReader reader(line);
  reader.Number(tape.value);
  reader.Flag(tape.hasPoint);
  reader.Whole(tape.decimals, 0, kMaxDecimals);
  std::string op(1, tape.op);
  reader.Choice(op, {"+", "-", "*", "/", "%", "R", "=", " "});
  tape.op = op[0];
}

// ---- Writing ------------------------------------------------------------------

std::string NumberText(double value) {
  if (!std::isfinite(value)) value = 0;  // a division by zero is kept as 0
  char text[512];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::string FlagText(bool flag) { return flag ? "-1" : "0"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

CalculatorState ParseCalculatorFile(std::string_view bytes) {
  CalculatorState state;
  const std::vector<std::string_view> lines = SplitLines(bytes);
  auto line = [&lines](std::size_t number) {  // 1-based; "" past the end
    return number <= lines.size() ? lines[number - 1] : std::string_view();
  };
  LineReader first(line(1));
  first.Whole(state.windowLeft, kCalculatorLeftmost, kCalculatorRightmost);
  first.Whole(state.firstTapeRow, 1, kNoTapeRow);
  first.Number(state.entry);
  first.Number(state.total);
  LineReader second(line(2));
  second.Flag(state.cleared);
  second.Flag(state.typing);
  second.Flag(state.hasPoint);
  second.Whole(state.decimals, 0, kMaxDecimals);
  LineReader third(line(3));
  third.ShortText(state.lastKey, 2);
  third.Choice(state.pendingOperator, {"+", "-", "*", "/", ""});
  for (std::size_t k = 0; k < kTapeLines && kStateLines + k < lines.size(); ++k) {
    ReadTapeLine(line(kStateLines + k + 1), state.tape[k]);
  }
  return state;
}

std::string CalculatorFileText(const CalculatorState& state) {
  const std::string comma = ",", end = "\r\n";
  std::string text = std::to_string(state.windowLeft) + comma + std::to_string(state.firstTapeRow) +
                     comma + NumberText(state.entry) + comma + NumberText(state.total) + end;
  text += FlagText(state.cleared) + comma + FlagText(state.typing) + comma +
          FlagText(state.hasPoint) + comma + std::to_string(state.decimals) + end;
  text += Quoted(state.lastKey) + comma + Quoted(state.pendingOperator) + end;
  for (const TapeLine& tape : state.tape) {
    text += NumberText(tape.value) + comma + FlagText(tape.hasPoint) + comma +
            std::to_string(tape.decimals) + comma + Quoted(std::string(1, tape.op)) + end;
  }
  return text;
}

CalculatorState LoadCalculatorState() {
  const std::optional<std::string> bytes = ReadCalculatorBytes(CalculatorFilePath());
  return bytes ? ParseCalculatorFile(*bytes) : CalculatorState{};
}

FileError SaveCalculatorState(const CalculatorState& state) {
  return WriteCalculatorBytes(CalculatorFilePath(), CalculatorFileText(state));
}
