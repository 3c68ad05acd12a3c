/*
 * Checks that KeyDecoder turns the bytes a terminal sends into key and mouse events. Bytes go in
 * through Feed and events come out through Next. Expire marks the pause after which a held-back
 * Esc counts as a key. The table of cases is run twice: once fed in the pieces it lists, and once
 * a byte at a time. Both runs are compared through a text form of every event field. Separate
 * tests cover pastes that are cut or left open, one-byte locales, kitty modifier state, start-up
 * replies, endless sequences and the escape delay setting.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_codes.h"

namespace {

// Sets only the left Alt and left Ctrl flags, so rightAlt and rightCtrl keep their defaults;
// kitty's right-Alt case builds its own Modifiers instead.
Modifiers Mods(bool shift, bool alt, bool ctrl) {
  Modifiers m;
  m.shift = shift;
  m.leftAlt = alt;
  m.leftCtrl = ctrl;
  return m;
}
const Modifiers kShift = Mods(true, false, false);
const Modifiers kAlt = Mods(false, true, false);
const Modifiers kCtrl = Mods(false, false, true);

// With no modifiers given, the expected key carries an all-default Modifiers, which Describe shows
// as no letters.
InputEvent Key(std::uint16_t code, Modifiers mods = {}) { return InputEvent::Key(code, mods); }

// Feeds every piece, decoding after each, then lets the Esc pause pass.
std::vector<InputEvent> Decode(const std::vector<std::string>& pieces) {
  // A new decoder for each call, so no modifier or paste state leaks from one case into the next.
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  InputEvent event;
  for (const std::string& piece : pieces) {
    // Next is drained after every piece, so events come out while later pieces are still unread.
    // This is what a decoder fed from the terminal's reads must do.
    decoder.Feed(piece);
    while (decoder.Next(event)) events.push_back(event);
  }
  // Only after all pieces: a trailing lone Esc is released here and nowhere earlier. This is why
  // the byte-by-byte run still sees it.
  decoder.Expire();
  while (decoder.Next(event)) events.push_back(event);
  // Every case must end with nothing held back, whether a half sequence, an open paste or an Esc.
  EXPECT_FALSE(decoder.HasPartial());
  return events;
}

// Turns events into text so EXPECT_EQ compares every field at once and a failure prints both lists
// whole.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string text;
  char buf[96];
  for (const InputEvent& e : events) {
    const Modifiers& m = e.modifiers;
    // Key code as four hex digits, then button, row, column and action number. Modifier letters
    // are upper case for left keys and lower case for right ones, so a left/right mix-up shows as
    // a one-letter difference.
    std::snprintf(buf, sizeof buf, "[%s %04X b%d r%d c%d a%d %s%s%s%s%s] ",
                  e.type == InputEvent::Type::kKey ? "key" : "mouse", e.key, e.button, e.row,
                  e.column, static_cast<int>(e.action), m.shift ? "S" : "", m.leftAlt ? "A" : "",
                  m.rightAlt ? "a" : "", m.leftCtrl ? "C" : "", m.rightCtrl ? "c" : "");
    text += buf;
  }
  return text;
}

struct Case {
  const char* name;
  // Splitting the bytes into pieces lets a case check that a sequence cut between reads decodes
  // the same as one read whole.
  std::vector<std::string> input;  // the pieces the terminal's bytes arrive in
  std::vector<InputEvent> expected;
};

// Each expected list must hold both for these pieces and for the same bytes fed one at a time.
const std::vector<Case> kCases = {
    {"plain characters", {"aZ 9"}, {Key('a'), Key('Z'), Key(' '), Key('9')}},
    {"Enter Tab Backspace (DEL and BS)",
     {"\r\t\x7f\x08"},
     {Key(kKeyEnter), Key(kKeyTab), Key(kKeyBackspace), Key(kKeyBackspace)}},
    {"Ctrl+letters are control characters",
     {"\x02\x03\x16\x19"},
     {Key(kKeyCtrlB), Key(kKeyCtrlC), Key(kKeyCtrlV), Key(kKeyCtrlY)}},
    {"lone Esc after the pause", {"\x1b"}, {Key(kKeyEsc)}},
    {"Esc Esc", {"\x1b\x1b"}, {Key(kKeyEsc), Key(kKeyEsc)}},
    {"arrows and Home/End, CSI and SS3",
     {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[H\x1b[F\x1bOH\x1bOF\x1b[E"},
     {Key(kKeyUp), Key(kKeyDown), Key(kKeyRight), Key(kKeyLeft), Key(kKeyUp), Key(kKeyHome),
      Key(kKeyEnd), Key(kKeyHome), Key(kKeyEnd), Key(kKeyPad5)}},
    {"editing keys",
     {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
     {Key(kKeyInsert), Key(kKeyDelete), Key(kKeyPgUp), Key(kKeyPgDn), Key(kKeyHome), Key(kKeyEnd),
      Key(kKeyHome), Key(kKeyEnd)}},
    {"F1-F4 as SS3 and F5-F12 as CSI ~",
     {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     {Key(kKeyF1), Key(kKeyF2), Key(kKeyF3), Key(kKeyF4), Key(kKeyF5), Key(kKeyF6), Key(kKeyF7),
      Key(kKeyF8), Key(kKeyF9), Key(kKeyF10), Key(kScanF11), Key(kScanF12)}},
    {"F1-F5 in the CSI n ~ form",
     {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"},
     {Key(kKeyF1), Key(kKeyF2), Key(kKeyF3), Key(kKeyF4)}},
    {"keypad in application mode",
     {"\x1bOp\x1bOw\x1bOx\x1bOy\x1bOj\x1bOM"},
     {Key('0'), Key('7'), Key('8'), Key('9'), Key('*'), Key(kKeyEnter)}},
    {"Linux console F1-F5",
     {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     {Key(kKeyF1), Key(kKeyF2), Key(kKeyF3), Key(kKeyF4), Key(kKeyF5)}},
    {"xterm modifiers: m - 1 = Shift 1 + Alt 2 + Ctrl 4",
     {"\x1b[1;2P\x1b[1;5S\x1b[1;3A\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[15;2~\x1b[24;7~\x1bO5P"},
     {Key(kKeyF1, kShift), Key(kKeyF4, kCtrl), Key(kKeyUp, kAlt), Key(kKeyLeft, kCtrl),
      Key(kKeyRight, kCtrl), Key(kKeyHome, kCtrl), Key(kKeyF5, kShift),
      Key(kScanF12, Mods(false, true, true)), Key(kKeyF1, kCtrl)}},
    {"Shift+Tab", {"\x1b[Z"}, {Key(kKeyShiftTab, kShift)}},
    {"VT220 and rxvt forms: F13-F20 are Shift+F3-F10, ^ $ @ and lower-case arrows",
     {"\x1b[25~\x1b[34~\x1b[11^\x1b[7^\x1bOd\x1bOc\x1b[d\x1b[a\x1b[2@"},
     {Key(kKeyF3, kShift), Key(kKeyF10, kShift), Key(kKeyF1, kCtrl), Key(kKeyHome, kCtrl),
      Key(kKeyLeft, kCtrl), Key(kKeyRight, kCtrl), Key(kKeyLeft, kShift), Key(kKeyUp, kShift),
      Key(kKeyInsert, Mods(true, false, true))}},
    {"Alt as an Esc prefix, with a key's sequence too",
     {"\x1b\x1b[13~\x1b\x1bOP\x1b\x1bOd\x1b\x1bx"},
     {Key(kKeyF3, kAlt), Key(kKeyF1, kAlt), Key(kKeyLeft, Mods(false, true, true)),
      Key(kKeyEsc), Key(kKeyAltX, kAlt)}},
    {"line feed (a keypad Enter) is Enter; PuTTY's keypad 5",
     {"\n\x1b[G"},
     {Key(kKeyEnter), Key(kKeyPad5)}},
    {"Alt + letter gives the letter key's scan code",
     {"\x1bx\x1b"
      "C\x1b"
      "e\x1b"
      "f"},
     {Key(kKeyAltX, kAlt), Key(kKeyAltC, kAlt), Key(kKeyAltE, kAlt), Key(kKeyAltF, kAlt)}},
    {"Alt + other characters keep them",
     {"\x1b"
      "1\x1b\x7f\x1b\r"},
     {Key('1', kAlt), Key(kKeyBackspace, kAlt), Key(kKeyEnter, kAlt)}},
    {"ESC + O and ESC + [ alone are Alt after the pause",
     {"\x1bO"},
     {Key(AltLetterKey('O'), kAlt)}},
    {"modifyOtherKeys",
     {"\x1b[27;5;99~\x1b[27;3;120~\x1b[27;2;13~\x1b[27;6;97~"},
     {Key(kKeyCtrlC, kCtrl), Key(kKeyAltX, kAlt), Key(kKeyEnter, kShift),
      Key(1, Mods(true, false, true))}},
    {"UTF-8 to code page 850; unmappable dropped",
     {"\xc3\xa7\xe2\x82\xac\xe4\xb8\xad\xc3\x91"},
     {Key(0x87), Key(kKeyEuro), Key(0xA5)}},
    {"a byte that is not UTF-8 stays a code page byte",
     {"\x87"
      "a"},
     {Key(0x87), Key('a')}},
    {"a lead byte not continued leaves the next character whole",
     {"\xe0\xc3\xa9\xf0\xe2\x82\xac"},
     {Key(0xE0), Key(0x82), Key(0xF0), Key(kKeyEuro)}},
    {"SGR mouse: press, move, release; left and right",
     {"\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m\x1b[<2;1;25M\x1b[<2;1;25m"},
     {InputEvent::Mouse(MouseAction::kPress, 1, 5, 10),
      InputEvent::Mouse(MouseAction::kMove, 1, 5, 11),
      InputEvent::Mouse(MouseAction::kRelease, 1, 5, 11),
      InputEvent::Mouse(MouseAction::kPress, 2, 25, 1),
      InputEvent::Mouse(MouseAction::kRelease, 2, 25, 1)}},
    {"SGR mouse with Ctrl; wheel and middle button ignored",
     {"\x1b[<16;3;4M\x1b[<64;3;4M\x1b[<1;3;4M\x1b[<1;3;4m"},
     {InputEvent::Mouse(MouseAction::kPress, 1, 4, 3, kCtrl)}},
    {"X10 mouse: press and release of the right button",
     {"\x1b[M\"*%\x1b[M#*%"},
     {InputEvent::Mouse(MouseAction::kPress, 2, 5, 10),
      InputEvent::Mouse(MouseAction::kRelease, 2, 5, 10)}},
    {"bracketed paste arrives as typed characters",
     {"\x1b[200~a\xc3\xa9\r\nb\x1b\x03\tc\x1b[201~d"},
     {Key('a'), Key(0x82), Key(kKeyEnter), Key('b'), Key(kKeyTab), Key('c'), Key('d')}},
    {"a paste past its limit: the rest dropped up to its end",
     {"\x1b[200~" + std::string(KeyDecoder::kPasteTextLimit, 'x'), "yy\x1b", "[201", "~q"},
     [] {
       // Exactly kPasteTextLimit 'x' keys: the two 'y' past the limit are dropped. The end marker,
       // though cut over three pieces, still closes the paste, so 'q' after it is typed.
       std::vector<InputEvent> keys(KeyDecoder::kPasteTextLimit, Key('x'));
       keys.push_back(Key('q'));
       return keys;
     }()},
    {"bracketed paste split anywhere",
     {"\x1b[20", "0~x\xc3", "\xa9\r", "\ny\x1b[2", "01~\x1b"},
     {Key('x'), Key(0x82), Key(kKeyEnter), Key('y'), Key(kKeyEsc)}},
    {"sequences split across reads",
     {"\x1b", "[", "1;", "5", "A", "\xe2\x82", "\xac", "\x1bO", "P"},
     {Key(kKeyUp, kCtrl), Key(kKeyEuro), Key(kKeyF1)}},
    {"terminal replies are consumed",
     {"\x1b[?31u\x1b[?62;22c\x1b[>1;2c\x1bP>|xterm\x1b\\\x1b]11;rgb:0/0/0\a"
      "q"},
     {Key('q')}},
    {"kitty: text, Enter, Esc, Backspace, release ignored",
     {"\x1b[97u\x1b[97;2;65u\x1b[13u\x1b[27u\x1b[127u\x1b[97;1:3u\x1b[9;2u\x1b[233;;233u"},
     {Key('a'), Key('A', kShift), Key(kKeyEnter), Key(kKeyEsc), Key(kKeyBackspace),
      Key(kKeyShiftTab, kShift), Key(0x82)}},
    {"kitty: Ctrl and Alt letters, lock bits are no modifiers",
     {"\x1b[99;5u\x1b[120;3u\x1b[101;67u\x1b[49:33;2u"},
     {Key(kKeyCtrlC, kCtrl), Key(kKeyAltX, kAlt), Key(kKeyAltE, kAlt), Key('!', kShift)}},
    {"kitty: functional keys with event types",
     {"\x1b[1;1:1A\x1b[1;1:3A\x1b[3;5:2~\x1b[3;5:3~"},
     {Key(kKeyUp), Key(kKeyDelete, kCtrl)}},
    {"kitty: Alt held with keypad digits gives the keypad's navigation keys",
     {"\x1b[57443u\x1b[57400;3u\x1b[57400;3:3u\x1b[57404;3u\x1b[57399;3u\x1b[57443;3:3u"
      "\x1b[57401;129u\x1b[57414u\x1b[57417u"},
     {Key(kKeyEnd, kAlt), Key(kKeyPad5, kAlt), Key(kKeyInsert, kAlt), Key('2'), Key(kKeyEnter),
      Key(kKeyLeft)}},
    {"kitty: right Alt is told from left",
     {"\x1b[57449u\x1b[57406;3u\x1b[57449;1:3u"},
     {Key(kKeyHome,
          [] {
            // Only rightAlt is expected, although the Home sequence's own modifier field gives
            // plain Alt. The decoder is expected to credit it to the right Alt key pressed just
            // before.
            Modifiers m;
            m.rightAlt = true;
            return m;
          }())}},
    {"an over-long control sequence is dropped whole",
     {"\x1b[" + std::string(297, '1') + "A\x1bO" + std::string(297, '2') + "P\x1b]" +
      std::string(5000, 'x') +
      "\a"
      "q"},
     {Key('q')}},
    {"unknown sequences are dropped whole",
     {"\x1b[99x\x1b[1;2$y\x1b[57376u"
      "b"},
     {Key('b')}},
};

// Fed in the pieces each case lists, so cases that split sequences on purpose check their cut
// points.
TEST(KeyDecoder, DecodesEveryForm) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(Decode(c.input)), Describe(c.expected)) << c.name;
  }
}

TEST(KeyDecoder, EveryCaseSurvivesBeingFedByteByByte) {
  for (const Case& c : kCases) {
    // Joins the pieces back together so the cut points no longer matter.
    std::string all;
    for (const std::string& piece : c.input) all += piece;
    std::vector<std::string> bytes;
    for (char ch : all) bytes.emplace_back(1, ch);
    // A lone Esc is only told by the pause, which byte-by-byte feeding does
    // not give; the other forms must not depend on how the bytes are cut.
    EXPECT_EQ(Describe(Decode(bytes)), Describe(c.expected)) << c.name;
  }
}

TEST(KeyDecoder, HoldsBackAnEscUntilThePausePasses) {
  KeyDecoder decoder;
  InputEvent event;
  // The Esc could begin a sequence, so without a pause it is neither a key nor dropped.
  decoder.Feed("\x1b");
  EXPECT_FALSE(decoder.Next(event));
  EXPECT_TRUE(decoder.HasPartial());
  decoder.Feed("[B");  // the rest arrived in time: one key
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_EQ(event.key, kKeyDown);
  // This time no more bytes come: Expire makes the Esc key 27 and leaves nothing partial.
  decoder.Feed("\x1b");
  decoder.Expire();
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_EQ(event.key, 27);
  EXPECT_FALSE(decoder.HasPartial());
}

TEST(KeyDecoder, APauseInsideAPasteDoesNotEndIt) {
  KeyDecoder decoder;
  InputEvent event;
  // The paste opens, 'a' is typed, and "\x1b[20" could be the start of the end marker.
  decoder.Feed("\x1b[200~a\x1b[20");
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_EQ(event.key, 'a');
  // An expired pause does not release the possible end marker as an Esc key while a paste is open.
  decoder.Expire();
  EXPECT_FALSE(decoder.Next(event));
  EXPECT_TRUE(decoder.HasPartial());  // a cut end of paste is waited for
  decoder.Feed("1~\x1b");             // after the paste, Esc is a key again
  decoder.Expire();
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_EQ(event.key, 27);
}

// A paste whose end never comes is ended by the caller after a pause: the
// text that came has been typed, and Esc and the function keys are keys
// again.
TEST(KeyDecoder, APasteLeftOpenEndsAndKeysAreKeysAgain) {
  KeyDecoder decoder;
  InputEvent event;
  // Open paste, "01", F1's bytes, then a cut end marker that never completes.
  decoder.Feed("\x1b[200~01\x1bOP\x1b[20");
  std::string typed;
  while (decoder.Next(event)) typed += static_cast<char>(event.key);
  EXPECT_EQ(typed, "01OP");  // inside the paste, F1's bytes are text
  EXPECT_TRUE(decoder.Pasting());
  // Closes the paste from outside and throws away the held partial marker, so HasPartial is false
  // right after.
  decoder.EndPaste();  // the cut end marker goes with it
  EXPECT_FALSE(decoder.Pasting());
  EXPECT_FALSE(decoder.HasPartial());
  // Outside the paste, the same bytes that were text above decode as F1 again.
  decoder.Feed("\x1bOP");
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_EQ(event.key, kKeyF1);
  decoder.Feed("\x1b");
  decoder.Expire();
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_EQ(event.key, kKeyEsc);

  // An Esc typed just before the paste is ended stays the Esc key.
  decoder.Feed("\x1b[200~a\x1b");
  // Only 'a' comes out; the Esc after it is held as in any other pending sequence.
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_FALSE(decoder.Next(event));
  // Ending the paste keeps the held Esc rather than discarding it as it did the partial marker.
  // The later Expire then releases it as the Esc key.
  decoder.EndPaste();
  decoder.Expire();
  ASSERT_TRUE(decoder.Next(event));
  EXPECT_EQ(event.key, kKeyEsc);
}

// In a locale of one byte per character, what the terminal types is read
// in that set: é is 0xE9 in ISO-8859-1, € 0xA4 in ISO-8859-15; the C1
// control bytes are no characters.
TEST(KeyDecoder, TextInALocaleWithoutUtf8IsReadInItsSet) {
  const struct {
    TerminalCharset charset;
    std::string bytes;
    std::vector<InputEvent> expected;
  } cases[] = {
      {TerminalCharset::kLatin1, "\xe9\xc7\x85\xa4", {Key(0x82), Key(0x80), Key(0xCF)}},
      {TerminalCharset::kLatin9, "\xe9\xa4", {Key(0x82), Key(kKeyEuro)}},
      {TerminalCharset::kAscii, "a\xe9\x1b" "b", {Key('a'), Key(0x82), Key(AltLetterKey('b'), kAlt)}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    // Only the charset differs from a default profile, so each row tests the reading of text
    // alone.
    KeyboardProfile profile;
    profile.charset = c.charset;
    decoder.UseProfile(profile);
    std::vector<InputEvent> events;
    InputEvent event;
    decoder.Feed(c.bytes);
    // Expire comes before draining so a trailing Esc pair is already settled when the events are
    // read.
    decoder.Expire();
    while (decoder.Next(event)) events.push_back(event);
    EXPECT_EQ(Describe(events), Describe(c.expected)) << static_cast<int>(c.charset);
  }
}

TEST(KeyDecoder, KittyModifierKeysChangeTheStateWithoutAnEvent) {
  KeyDecoder decoder;
  InputEvent event;
  // A kitty press of a modifier key gives no event, but the decoder's own modifier state shows
  // left Alt held.
  decoder.Feed("\x1b[57443u");
  EXPECT_FALSE(decoder.Next(event));
  EXPECT_TRUE(decoder.modifiers().leftAlt);
  // The release event type (":3") clears it, so alt() is false again.
  decoder.Feed("\x1b[57443;3:3u");
  EXPECT_FALSE(decoder.Next(event));
  EXPECT_FALSE(decoder.modifiers().alt());
}

TEST(KeyDecoder, RecognisesTheStartUpReplies) {
  KeyDecoder decoder;
  InputEvent event;
  // A reply the decoder recognises is consumed: no event, only a flag saying it came.
  decoder.Feed("\x1b[?62;c");
  EXPECT_FALSE(decoder.Next(event));
  EXPECT_TRUE(decoder.attributesAnswered());
  EXPECT_FALSE(decoder.kittyAnswered());
  decoder.Feed("\x1b[?0u");
  EXPECT_FALSE(decoder.Next(event));
  EXPECT_TRUE(decoder.kittyAnswered());
  // The version text is taken from between ">|" and the string terminator. The numbers of the next
  // reply are kept in order.
  decoder.Feed("\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c");
  EXPECT_FALSE(decoder.Next(event));
  EXPECT_EQ(decoder.answers().version, "XTerm(379)");
  EXPECT_EQ(decoder.answers().secondaryAttributes, (std::vector<int>{41, 379, 0}));
}

TEST(KeyDecoder, AnEndlessSequenceIsDroppedNotHoarded) {
  // Each opener starts a sequence that the bytes then never finish.
  for (const char* start : {"\x1b[", "\x1bO", "\x1b]"}) {
    KeyDecoder decoder;
    InputEvent event;
    // 100 pieces of 1000 digits: the sequence must be given up rather than grown without bound,
    // and no event comes from it.
    for (int piece = 0; piece < 100; ++piece) {
      decoder.Feed(piece == 0 ? start + std::string(1000, '1') : std::string(1000, '1'));
      // "start + 1" skips the Esc byte so the failure label is printable.
      EXPECT_FALSE(decoder.Next(event)) << start + 1;
    }
    // The terminal stopped sending: after the pause, what comes is typed.
    decoder.Expire();
    EXPECT_FALSE(decoder.Next(event)) << start + 1;
    EXPECT_FALSE(decoder.HasPartial()) << start + 1;
    decoder.Feed("x");
    ASSERT_TRUE(decoder.Next(event)) << start + 1;
    EXPECT_EQ(event.key, 'x') << start + 1;
  }
}

TEST(KeyDecoder, EscapeDelaySetting) {
  // No setting gives 25 ms.
  EXPECT_EQ(EscapeDelayMilliseconds(nullptr), 25);
  EXPECT_EQ(EscapeDelayMilliseconds("100"), 100);
  // Zero is kept as a valid delay; text that is not a number, and a value as large as 99999, fall
  // back to 25.
  EXPECT_EQ(EscapeDelayMilliseconds("0"), 0);
  EXPECT_EQ(EscapeDelayMilliseconds("fast"), 25);
  EXPECT_EQ(EscapeDelayMilliseconds("99999"), 25);
}

}  // namespace
