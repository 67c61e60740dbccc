// What never goes into a log or a diagnostics file: passwords, pass phrases,
// session ids, authorisation headers, keys. These helpers recognise such
// members of JSON documents and such lines of HTTP header texts by name and
// hide their values, keeping the rest so that logs stay useful.
#pragma once

#include <string>
#include <string_view>

class CJSonItem;

// The text a hidden value is replaced by.
inline constexpr const char kHiddenValueText[] = "[hidden]";

// A member name whose value is secret (case not counting): ending in "pwd",
// holding "password", "passphrase", "sessionid", "secret" or "privatekey",
// or one of "contentBase64", "authorization".
bool IsSecretMemberName(std::string_view name);
// An HTTP header whose value is secret: Authorization, Proxy-Authorization,
// Cookie, Set-Cookie, and every name IsSecretMemberName accepts
// ("X-SessionId").
bool IsSecretHeaderName(std::string_view name);

// Replaces, at every depth, the value of each secret member by the text
// "[hidden]" (whatever its type).
void HideSecretMembers(CJSonItem& item);

// The header text with the value of each secret header replaced by
// "[hidden] (<n> characters)". Lines end at '\n', '\r' or NUL; the separators
// are kept as they are.
std::string HideSecretHeaders(std::string_view text);

// A JSON text with its secret members hidden, printed in the formatted
// layout; a text that is not JSON is not shown: "[<n> bytes, not JSON: not
// shown]".
std::string HideSecretsInJsonText(std::string_view text);
