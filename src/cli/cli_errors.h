// The one record in which a failure reaches the user, the user and operational code tables, and
// the walk over an error chain that prints one line per level.
#pragma once

#include <optional>
#include <string>

#include "util/environment.h"
#include "util/error.h"
#include "util/format.h"

namespace tw::cli {

inline constexpr const char* kUserErrorType = "user-error";
inline constexpr const char* kOperationalErrorType = "operational-error";

// UserErrorCode values.
enum UserErrorCode : int {
  kInvalidCliCommand = 1,
  kFileNotRegularFile = 2,
  kNotDirectory = 3,
  kDirectoryNotExist = 4,
  kInvalidTargetDir = 5,
  kInvalidExclusionPattern = 6,
  kInvalidStrategy = 7,
  kInvalidStrategyCombination = 8,
  kInvalidMavenUrl = 9,
  kInvalidGradleUrl = 10,
  kInvalidNugetUrl = 11,
};

// OperationalErrorCode values.
enum OperationalErrorCode : int {
  kGenericUnexpectedError = 1,
};

// The code's text ("INVALID-CLI-COMMAND", ...), or "Undefined" for a number not in the table.
std::string UserErrorCodeToString(int code);
std::string OperationalErrorCodeToString(int code);

// A user-facing error record. Its text is Message alone; like every other node it may wrap a
// cause (the error an unexpected-error record stands for), which Output prints level by level.
class CLIError : public ErrorNode {
 public:
  CLIError(std::string error_type, std::string error_code, std::string message,
           std::optional<Error> cause);

  const std::string ErrorType;
  const std::string ErrorCode;
  const std::string Message;

  // Writes the record to the console in the current log style; the support request of an
  // unexpected error names the process's command line as `env` has it.
  void Output(const Environment& env) const;
};

// A CLIError as an error value.
Error MakeCLIError(std::string error_type, std::string error_code, std::string message,
                   std::optional<Error> cause = std::nullopt);

// A "user-error" record with the code's text and the filled message.
template <class... Args>
Error NewUserErrorf(int code, std::string_view format, const Args&... args) {
  return MakeCLIError(kUserErrorType, UserErrorCodeToString(code), Sprintf(format, args...));
}

// The message this level of a chain adds in front of its cause.
std::string GetMsg(const Error& error);

}  // namespace tw::cli
