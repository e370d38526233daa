#include "cli/cli_errors.h"

#include <map>

#include "cli/cli_errors_internal.h"
#include "util/build_config.h"
#include "util/json_writer.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/secrets.h"

namespace tw::cli {
namespace {

const std::map<int, std::string>& UserCodes() {
  static const std::map<int, std::string> kCodes = {
      {kInvalidCliCommand, "INVALID-CLI-COMMAND"},
      {kFileNotRegularFile, "FILE-NOT-REGULAR-FILE"},
      {kNotDirectory, "NOT-DIRECTORY"},
      {kDirectoryNotExist, "DIRECTORY-NOT-EXIST"},
      {kInvalidTargetDir, "INVALID-TARGET-DIR"},
      {kInvalidExclusionPattern, "INVALID-EXCLUSION-PATTERN"},
      {kInvalidStrategy, "INVALID-STRATEGY"},
      {kInvalidStrategyCombination, "INVALID-STRATEGY-COMBINATION"},
      {kInvalidMavenUrl, "INVALID-MAVEN-URL"},
      {kInvalidGradleUrl, "INVALID-GRADLE-URL"},
      {kInvalidNugetUrl, "INVALID-NUGET-URL"},
  };
  return kCodes;
}

const std::map<int, std::string>& OperationalCodes() {
  static const std::map<int, std::string> kCodes = {
      {kGenericUnexpectedError, "GENERIC-UNEXPECTED-ERROR"},
  };
  return kCodes;
}

std::string Lookup(const std::map<int, std::string>& table, int code) {
  auto it = table.find(code);
  return it == table.end() ? "Undefined" : it->second;
}

}  // namespace

std::string UserErrorCodeToString(int code) { return Lookup(UserCodes(), code); }
std::string OperationalErrorCodeToString(int code) { return Lookup(OperationalCodes(), code); }

CLIError::CLIError(std::string error_type, std::string error_code, std::string message,
                   std::optional<Error> cause)
    : ErrorNode(message, cause.has_value() ? cause->node_ptr() : nullptr),
      ErrorType(std::move(error_type)),
      ErrorCode(std::move(error_code)),
      Message(std::move(message)) {}

Error MakeCLIError(std::string error_type, std::string error_code, std::string message,
                   std::optional<Error> cause) {
  return Error(std::make_shared<CLIError>(std::move(error_type), std::move(error_code),
                                          std::move(message), std::move(cause)));
}

Error Unwrap(const Error& error) {
  std::optional<Error> cause = error.Cause();
  return cause.has_value() ? *cause : error;
}

std::string GetMsg(const Error& error) {
  Error inner = Unwrap(error);
  std::string text = error.Text();
  if (inner.SameAs(error)) return text;
  std::string inner_text = inner.Text();
  if (text.ends_with(inner_text)) text.erase(text.size() - inner_text.size());
  if (text.ends_with(": ")) text.erase(text.size() - 2);
  return text;
}

void CLIError::Output(const Environment& env) const {
  if (logging::IsJsonStyle()) {
    JsonValue::Object data;
    data["error-type"] = ErrorType;
    data["error-code"] = ErrorCode;
    data["error-message"] = MaskUrlSecrets(Message);
    Status st = logging::WriteJson("error", data);
    if (!st.ok()) logging::Warn(st.error().Text());
    return;
  }
  if (ErrorType != kOperationalErrorType) {
    logging::LogError(Message);
    return;
  }
  logging::LogError("An unexpected error occurred.");
  if (cause() != nullptr) {
    Error current(cause());
    for (Error next = Unwrap(current); !next.SameAs(current); next = Unwrap(current)) {
      logging::LogErrorf("  %s\n", GetMsg(current));
      current = next;
    }
    logging::LogErrorf("  %s\n", GetMsg(current));
  }
  logging::Info(std::string("If this unknown error persists, contact ") + kSupportEmail);
  logging::Info("In the email, please include the following:");
  logging::Infof("  - Command: %s", env.CommandLine());
  logging::Infof("  - Operating System: %s", kRuntimeOS);
  logging::Info("  - Copy of error details displayed above");
}

}  // namespace tw::cli
