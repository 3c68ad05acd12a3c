// The keyboard reader that every key wait goes through.
//
// It turns the console's input events into one 16-bit KeyCode in the coding
// of the PC keyboard (a character byte 1..255, or a scan code * 256 for a key
// without a character) and adds, on the way: the offsets for Shift, Ctrl and
// Alt with F1..F10, Alt + keypad digits for any character by its number, the
// TypeAheadBuffer of pending characters served before the console, and the
// hot keys Alt+X (calculator) and Alt+C (calendar), whose results are queued
// as typed characters.
//
// Program-wide state owned here: the TypeAheadBuffer, the pop-up guards, the
// pop-up hooks and the mouse state.  Only this reader changes the guards and
// the mouse state; anyone may queue characters in the TypeAheadBuffer.
#ifndef EDITING_KEYBOARD_H_
#define EDITING_KEYBOARD_H_

#include <functional>
#include <string>

#include "platform/key_codes.h"

// Characters waiting to be read as if typed; served before the console.
extern std::string TypeAheadBuffer;

// A pop-up opened by a hot key: runs modally and returns the text to be typed
// into whatever was waiting for the key (empty for none).
using PopUpHook = std::function<std::string()>;

// Installs the pop-ups behind Alt+X and Alt+C.  An empty hook (the state at
// start) opens nothing and types nothing.
void SetCalculatorHook(PopUpHook hook);
void SetCalendarHook(PopUpHook hook);

// True while the calculator or the calendar runs from its hot key: each
// pop-up can open the other, but not itself a second time.
bool CalculatorOpen();
bool CalendarOpen();

// One poll, never waiting (except inside an Alt + keypad number entry, which
// goes on while the left Alt key is down).  key: the KeyCode read, 0 when
// nothing was waiting or the event was no key.  button: 1 (left) or 2 (right)
// when a mouse button was released, else 0; row and column: that click's
// 1-based screen position (else 0).
void ReadKeyEvent(int& key, int& button, int& row, int& column);

// The console's key that the latest ReadKeyEvent read and passed over as no
// key: one whose scan code the program has no code for (F11 and F12, whose
// codes would read as clicks); 0 when it passed over none.  For the keycodes tool, which shows every key it reads.
int PassedOverKey();

// Polls with ReadKeyEvent until it yields a key or a released button, showing
// the screen and sleeping on the console between empty polls.
void WaitKeyEvent(int& key, int& button, int& row, int& column);

// Waits for a key or a click; a click is coded as
// column * 256 + button * 64 + row, in 16 bits.
int ReadKey();

// Puts the reader's state back to its state at start: empty buffer, guards
// off, no hooks, mouse undetermined (for tests).
void ResetKeyboardState();

#endif  // EDITING_KEYBOARD_H_
