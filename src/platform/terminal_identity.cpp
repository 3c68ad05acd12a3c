#include "platform/terminal_identity.h"

#include <array>

namespace {

bool StartsWith(std::string_view text, std::string_view start) { return text.starts_with(start); }

struct NamedKind {
  std::string_view prefix;
  TerminalKind kind;
  std::string_view name;
};
// Version answers (ESC [ > 0 q) by their start.
constexpr auto kVersionNames = std::to_array<NamedKind>({
    {"XTerm(", TerminalKind::kXterm, ""},
    {"kitty(", TerminalKind::kKitty, ""},
    {"foot(", TerminalKind::kFoot, ""},
    {"WezTerm", TerminalKind::kWezTerm, ""},
    {"tmux", TerminalKind::kTmux, ""},
});
// Terminal types by the start of TERM, for a terminal that answered
// neither query (or answered it in a way no family is known by).
constexpr auto kTypeNames = std::to_array<NamedKind>({
    {"linux", TerminalKind::kLinuxConsole, "Linux console"},
    {"rxvt", TerminalKind::kRxvt, "rxvt"},
    {"putty", TerminalKind::kPutty, "PuTTY"},
    {"screen", TerminalKind::kScreen, "screen"},
    {"tmux", TerminalKind::kTmux, "tmux"},
    {"xterm-kitty", TerminalKind::kKitty, "kitty"},
    {"alacritty", TerminalKind::kAlacritty, "Alacritty"},
    {"foot", TerminalKind::kFoot, "foot"},
    {"wezterm", TerminalKind::kWezTerm, "WezTerm"},
    {"vte", TerminalKind::kVte, "VTE-based terminal"},
});

// The family by the secondary device attributes: the first number names
// the terminal where it is one of its own (xterm 41, rxvt-unicode 85 "U",
// rxvt 82 "R", screen 83 "S", tmux 84 "T", VTE 65); PuTTY always answers
// 0;136;0.
TerminalIdentity ByAttributes(const std::vector<int>& da) {
  const int first = da.empty() ? -1 : da[0];
  const int second = da.size() > 1 ? da[1] : -1;
  switch (first) {
    case 41:
      return {TerminalKind::kXterm, "xterm " + std::to_string(second)};
    case 85:
      return {TerminalKind::kRxvt, "rxvt-unicode"};
    case 82:
      return {TerminalKind::kRxvt, "rxvt"};
    case 83:
      return {TerminalKind::kScreen, "screen"};
    case 84:
      return {TerminalKind::kTmux, "tmux"};
    case 65:
      return {TerminalKind::kVte, "VTE-based terminal"};
    case 0:
      if (second == 136 && da.size() > 2 && da[2] == 0) return {TerminalKind::kPutty, "PuTTY"};
      break;
    case 1:
      if (second == 4000) return {TerminalKind::kKitty, "kitty"};
      if (second >= 5000) return {TerminalKind::kVte, "VTE-based terminal"};
      break;
    default:
      break;
  }
  return {};
}

}  // namespace

TerminalIdentity IdentifyTerminal(std::string_view term, const TerminalAnswers& answers) {
  for (const NamedKind& named : kVersionNames) {
    if (StartsWith(answers.version, named.prefix)) return {named.kind, answers.version};
  }
  TerminalIdentity identity = ByAttributes(answers.secondaryAttributes);
  if (identity.kind != TerminalKind::kUnknown) return identity;
  for (const NamedKind& named : kTypeNames) {
    if (StartsWith(term, named.prefix)) return {named.kind, std::string(named.name)};
  }
  if (StartsWith(term, "xterm")) return {TerminalKind::kXterm, "xterm-compatible"};
  return {TerminalKind::kUnknown, answers.version.empty() ? "unknown" : answers.version};
}
