#include "cli/terminal/typed_input.hpp"

#include "cli/files.hpp"
#include "cli/terminal/hidden_mode.hpp"
#include "cli/terminal/signal_watch.hpp"

#include <cerrno>
#include <openssl/crypto.h>
#include <unistd.h>

namespace lumivane::cli {

namespace {

constexpr int kNoSignal = 0;

// One attempt: the text typed, or the watched signal that broke it off.
struct Attempt {
  SecretString text;
  int signal = kNoSignal;
  bool cut = false; // the limit ended it, not the person
};

Result<Attempt> readAttempt(int fd, std::string_view name, const SignalWatch& watch,
                            const HiddenMode& mode, TypedEnd end, std::size_t limit) {
  Attempt attempt;
  // Reserved once: a growing buffer would leave copies of the secret behind.
  attempt.text.reserve(limit);
  LineEditor editor(mode.Saved(), end);
  for (;;) {
    if (attempt.text.size() == limit) {
      attempt.cut = true;
      break;
    }
    auto woke = watch.Wait(fd, name);
    if (!woke) {
      return std::unexpected(woke.error());
    }
    // Continued with the terminal as it was (after its own Ctrl-Z, say): nothing to mend.
    if (*woke == SIGCONT && mode.StillHidden()) {
      continue;
    }
    if (*woke != kNoSignal) {
      attempt.signal = *woke;
      return attempt;
    }
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 0) {
      break; // the terminal hung up
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      return std::unexpected(SystemError("read", name, errno));
    }
    if (editor.Take(byte, attempt.text)) {
      break;
    }
  }
  return attempt;
}

} // namespace

Result<SecretString> ReadTyped(int fd, std::string_view name, const Prompt& prompt, TypedEnd end,
                               std::size_t limit) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    return std::unexpected(SystemError("read", name, errno));
  }
  // The watch goes last: the terminal is back before a held signal takes its course.
  const SignalWatch watch;
  HiddenMode mode(fd, saved);
  for (;;) {
    mode.Hide();
    Print(prompt.to, prompt.text);
    auto attempt = readAttempt(fd, name, watch, mode, end, limit);
    if (attempt && attempt->signal == SIGCONT) {
      // Stopped by something the program could not catch (SIGSTOP): the shell has put its
      // settings back and echoes the typing. As after Ctrl-Z, all is typed again.
      OPENSSL_cleanse(attempt->text.data(), attempt->text.size());
      mode.Resave();
      ::tcflush(fd, TCIFLUSH);
      continue;
    }
    mode.Show();
    if (attempt && attempt->signal != kNoSignal) {
      OPENSSL_cleanse(attempt->text.data(), attempt->text.size());
      // Typed text left in the terminal would land on the shell's command line.
      ::tcflush(fd, TCIFLUSH);
      // So that the shell's "Stopped" or "Terminated" starts a line of its own.
      Print(prompt.to, "\n");
      if (attempt->signal != SIGTSTP) {
        SignalWatch::EndBy(attempt->signal);
      }
      watch.Stop();
      mode.Resave();
      ::tcflush(fd, TCIFLUSH);
      continue;
    }
    if (attempt && attempt->cut) {
      // The rest of an overlong paste would otherwise be read by the shell, as commands.
      ::tcflush(fd, TCIFLUSH);
    }
    Print(prompt.to, "\n");
    if (!attempt) {
      return std::unexpected(attempt.error());
    }
    return std::move(attempt->text);
  }
}

} // namespace lumivane::cli
