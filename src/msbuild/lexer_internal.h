// Parts of the lexer that only its tests call.
#pragma once

#include "msbuild/lexer.h"

namespace tw::msbuild {

// The rule table's name of a token kind ("Or", "Ident", ...).
std::string_view TokenKindName(TokenKind kind);

}  // namespace tw::msbuild
