/*
 * Builds and walks chains of immutable, shared error nodes; wrapping allocates a new head that
 * points at the cause's node, so copies of an error share one chain.
 */
#include "util/error.h"

namespace tw {

Error::Error(std::string text) : node_(std::make_shared<ErrorNode>(std::move(text), nullptr)) {}

Error Error::Wrap(const Error& cause, const std::string& message) {
  if (message.empty()) {
    // An empty message still adds a level here, unlike in WrapUnlessEmpty.
    return WrapWithText(cause, cause.Text());
  }
  return WrapWithText(cause, message + ": " + cause.Text());
}

Error Error::WrapWithText(const Error& cause, std::string full_text) {
  return Error(std::make_shared<ErrorNode>(std::move(full_text), cause.node_));
}

std::optional<Error> Error::Cause() const {
  if (!node_->cause()) return std::nullopt;
  return Error(node_->cause());
}

Error Error::Innermost() const {
  Error e = *this;
  while (auto c = e.Cause()) e = *c;
  return e;
}

}  // namespace tw
