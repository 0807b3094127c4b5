#pragma once

#include "formats/bytes.hpp"
#include "support/subprocess.hpp"

#include <chrono>
#include <string_view>
#include <sys/types.h>
#include <termios.h>

namespace lumivane::test {

// A program started as from a shell in a terminal: in a session of its own whose controlling
// terminal is a fresh pseudo-terminal, and in that terminal's foreground, so that Ctrl-C typed
// there reaches it. Standard output and standard error are pipes; standard input is the
// terminal or a pipe fed with the invocation's input. Throws std::runtime_error when the
// terminal or the process cannot be made. The destructor kills a child still running.
class TerminalRun {
public:
  enum class Stdin { Terminal, Pipe };

  TerminalRun(const Invocation& invocation, Stdin stdinFrom);
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun();

  // The terminal's settings now, as the program sees them.
  termios Settings() const;
  // Its settings before the program started: read later, they could already be the program's.
  const termios& InitialSettings() const { return initial_; }
  // Waits until the terminal stops echoing (the program is ready for hidden typing); false
  // when that did not happen within the time.
  bool WaitForEchoOff(std::chrono::milliseconds within) const;
  // Types keys at the terminal, as a person would ("\x03" is Ctrl-C, "\x04" Ctrl-D), or
  // pastes them: all are written, waiting while the terminal takes no more.
  void Type(std::string_view keys) const;
  // What was typed and is still waiting in the terminal's input, read by no one: what the
  // shell would read next. Meant for after the program has ended.
  Bytes PendingInput() const;
  void Signal(int signal) const;
  // The program's process id while it runs.
  pid_t Pid() const { return pid_; }

  struct Ending {
    Completion completion; // exit status or signal, stdout and stderr
    Bytes screen;          // everything the terminal showed: echoes and what the program wrote
  };
  // Waits for the end, killing the program after `within`, and collects its output.
  Ending Finish(std::chrono::milliseconds within);

private:
  int master_ = -1;
  int slave_ = -1; // kept open so the settings can be read also after the program has ended
  int in_ = -1;    // the write end of a stdin pipe, -1 for none
  int out_ = -1;
  int err_ = -1;
  pid_t pid_ = -1;
  termios initial_{};
};

// Whether two terminal settings are the same in every field the line discipline uses.
bool SameSettings(const termios& a, const termios& b);

} // namespace lumivane::test
