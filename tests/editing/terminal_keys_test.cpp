// Every key of the key table as the real terminal emulators sent it
// (tests/terminals/keys/*.keys, recorded by tests/terminals/run_emulators.py),
// decoded as the program decodes it there and read through the keyboard
// reader: each must give its key code.  A key whose bytes are another key's
// on that terminal must give that key's code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "editing/keyboard.h"
#include "platform/key_decoder.h"
#include "platform/terminal_keys.h"
#include "support/test_host.h"

namespace {

struct Row {
  std::string key;
  int expected = 0;
  std::string bytes;   // empty: the terminal sent nothing
  std::string status;  // ok, kept, same-as:<key>
};

struct Fixture {
  std::string name;
  std::string term;
  TerminalAnswers answers;
  TerminfoKeys terminfo;
  TerminalCharset charset = TerminalCharset::kUtf8;
  std::vector<Row> rows;
};

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void ReadHead(const std::string& word, std::istringstream& rest, Fixture& fixture) {
  std::string value;
  if (word == "term") {
    rest >> fixture.term;
  } else if (word == "attributes") {
    while (std::getline(rest >> std::ws, value, ';'))
      fixture.answers.secondaryAttributes.push_back(std::stoi(value));
  } else if (word == "version") {
    rest >> value;
    fixture.answers.version = Unhex(value);
  } else if (word == "locale") {
    rest >> value;
    fixture.charset = CharsetOfCodeset(value);
  } else if (word == "terminfo") {
    while (rest >> value) {
      const std::size_t equals = value.find('=');
      fixture.terminfo.emplace_back(value.substr(0, equals), Unhex(value.substr(equals + 1)));
    }
  }
}

Fixture ReadFixture(const std::filesystem::path& path) {
  Fixture fixture;
  fixture.name = path.stem().string();
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "term" || word == "attributes" || word == "version" || word == "identity" ||
        word == "locale" || word == "terminfo") {
      ReadHead(word, fields, fixture);
      continue;
    }
    Row row;
    std::string expected;
    row.key = word;
    fields >> expected >> row.bytes >> row.status;
    row.expected = std::stoi(expected, nullptr, 16);
    if (row.bytes == "-") row.bytes.clear();
    fixture.rows.push_back(row);
  }
  return fixture;
}

std::vector<std::filesystem::path> FixtureFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder =
      std::filesystem::path(EXPCODES_SOURCE_DIR) / "tests" / "terminals" / "keys";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".keys") files.push_back(entry.path());
  }
  return files;
}

// The codes the keyboard reader makes of the bytes, a key the program has
// no code for (F11, F12) as its console code.  The terminal's next key came
// after the Esc pause, as the live run typed them.
std::vector<int> ReadCodes(KeyDecoder& decoder, MemoryConsole& console, const std::string& bytes) {
  InputEvent event;
  decoder.Feed(bytes);
  while (decoder.Next(event)) console.Push(event);
  decoder.Expire();
  while (decoder.Next(event)) console.Push(event);
  std::vector<int> codes;
  while (console.pending() > 0) {
    int key, button, row, column;
    ReadKeyEvent(key, button, row, column);
    if (key != 0) codes.push_back(key);
    if (PassedOverKey() != 0) codes.push_back(PassedOverKey());
  }
  return codes;
}

std::string Codes(const std::vector<int>& codes) {
  std::string text;
  char code[12];
  for (const int c : codes) {
    std::snprintf(code, sizeof code, "0x%04X ", static_cast<unsigned>(c) & 0xFFFF);
    text += code;
  }
  return text;
}

TEST(TerminalKeys, EveryEmulatorsKeysDecodeToTheirCodes) {
  const std::vector<std::filesystem::path> files = FixtureFiles();
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& path : files) {
    const Fixture fixture = ReadFixture(path);
    ASSERT_FALSE(fixture.rows.empty()) << path;
    std::map<std::string, int> expectedOf;
    for (const Row& row : fixture.rows) expectedOf[row.key] = row.expected;

    ScopedHost host;
    ResetKeyboardState();
    KeyDecoder decoder;
    const TerminalKind kind = IdentifyTerminal(fixture.term, fixture.answers).kind;
    KeyboardProfile profile = MakeKeyboardProfile(fixture.terminfo, kind);
    profile.charset = fixture.charset;
    decoder.UseProfile(profile);
    // The rows in the order the keys were typed: what a terminal sent
    // earlier may tell the decoder about its setting.
    for (const Row& row : fixture.rows) {
      if (row.bytes.empty()) continue;
      int expected = row.expected;
      if (row.status.starts_with("same-as:")) expected = expectedOf.at(row.status.substr(8));
      EXPECT_EQ(Codes(ReadCodes(decoder, host.console, Unhex(row.bytes))), Codes({expected}))
          << fixture.name << ": " << row.key << " (" << row.bytes << ")";
    }
    ResetKeyboardState();
  }
}

}  // namespace
