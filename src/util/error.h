// Error values: a message and an optional cause. Errors are returned, never thrown across units.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tw {

// The shared, immutable body of an error. Subclass it to carry extra data (for example the
// front end's user-facing error record) and recover it with Error::As<T>().
class ErrorNode {
 public:
  virtual ~ErrorNode() = default;
  ErrorNode(std::string text, std::shared_ptr<const ErrorNode> cause)
      : text_(std::move(text)), cause_(std::move(cause)) {}
  // The full text of this level, causes included.
  virtual std::string Text() const { return text_; }
  const std::shared_ptr<const ErrorNode>& cause() const { return cause_; }

 private:
  std::string text_;
  std::shared_ptr<const ErrorNode> cause_;
};

class Error {
 public:
  // A leaf error with the given text.
  explicit Error(std::string text);
  explicit Error(std::shared_ptr<const ErrorNode> node) : node_(std::move(node)) {}

  // Wraps `cause` with `message`: the text is message + ": " + cause text (just the cause text
  // when the message is empty); the cause stays reachable through Unwrap.
  static Error Wrap(const Error& cause, const std::string& message);
  // Wraps `cause` with a text of the caller's own making (which usually embeds the cause text).
  static Error WrapWithText(const Error& cause, std::string full_text);

  std::string Text() const { return node_->Text(); }
  // One step down the chain: the cause of a wrapped error, or nullopt for a leaf.
  std::optional<Error> Cause() const;
  // The innermost error of the chain.
  Error Innermost() const;
  const ErrorNode& node() const { return *node_; }
  const std::shared_ptr<const ErrorNode>& node_ptr() const { return node_; }

  template <class T>
  const T* As() const {
    return dynamic_cast<const T*>(node_.get());
  }

  bool SameAs(const Error& other) const { return node_ == other.node_; }

 private:
  std::shared_ptr<const ErrorNode> node_;
};

// A value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result<T>>>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> v_;
};

// Nothing or an error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)) {}                 // NOLINT
  Result(std::optional<Error> error) : err_(std::move(error)) {}  // NOLINT
  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *err_; }

 private:
  std::optional<Error> err_;
};

using Status = Result<void>;

// The error as it is when the message is empty, else wrapped with the message. Used by the
// TW_TRY macros so that passing an error on adds no level to its chain.
inline Error WrapUnlessEmpty(const Error& error, const std::string& message) {
  return message.empty() ? error : Error::Wrap(error, message);
}
inline Status Ok() { return Status(); }

}  // namespace tw

#define TW_CONCAT_INNER(a, b) a##b
#define TW_CONCAT(a, b) TW_CONCAT_INNER(a, b)

// TW_TRY(auto x, Expr()) declares x from a Result's value, or returns its error.
#define TW_TRY(decl, expr) TW_TRY_IMPL(TW_CONCAT(tw_result_, __LINE__), decl, expr, )
// TW_TRY_WRAP(auto x, Expr(), "message") returns the error wrapped with the message.
#define TW_TRY_WRAP(decl, expr, msg) TW_TRY_IMPL(TW_CONCAT(tw_result_, __LINE__), decl, expr, msg)
#define TW_TRY_IMPL(tmp, decl, expr, msg)                        \
  auto tmp = (expr);                                             \
  if (!tmp.ok()) {                                               \
    return ::tw::WrapUnlessEmpty(tmp.error(), std::string(msg)); \
  }                                                              \
  decl = std::move(tmp).value()

// TW_RETURN_IF_ERROR(Expr()) returns a Status's error as it is;
// TW_RETURN_IF_ERROR_WRAP(Expr(), "message") returns it wrapped.
#define TW_RETURN_IF_ERROR(expr)                     \
  do {                                               \
    auto&& tw_status_ = (expr);                      \
    if (!tw_status_.ok()) return tw_status_.error(); \
  } while (0)
#define TW_RETURN_IF_ERROR_WRAP(expr, msg)                                     \
  do {                                                                         \
    auto&& tw_status_ = (expr);                                                \
    if (!tw_status_.ok()) return ::tw::Error::Wrap(tw_status_.error(), (msg)); \
  } while (0)
