#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace lumivane {

// What a caller may need to recognise; everything else is Other.
enum class ErrorKind { Other, Decrypt, NotFound };

// An error value: a message, a kind, and optionally the error it wraps. A wrapping error's
// message already contains the cause's message (as "prefix: cause").
class Error {
public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other)
      : message_(std::move(message)), kind_(kind) {}

  // "prefix" + cause's message, keeping the cause for Is().
  static Error Wrap(std::string prefix, Error cause) {
    Error e(std::move(prefix) + cause.message_);
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps has the given kind.
  bool Is(ErrorKind kind) const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (e->kind_ == kind) {
        return true;
      }
    }
    return false;
  }

private:
  std::string message_;
  ErrorKind kind_;
  std::shared_ptr<const Error> cause_;
};

template <class T> using Result = std::expected<T, Error>;

// The failure of an operation that has no value to return.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

inline const Error ErrDecrypt{"could not decrypt: wrong link or passphrase", ErrorKind::Decrypt};
inline const Error ErrNotFound{"not found or already viewed", ErrorKind::NotFound};

} // namespace lumivane
