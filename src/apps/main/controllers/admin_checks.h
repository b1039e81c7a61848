// The checks of the administration's saves that need no store: e-mail addresses, and the addresses of
// applications and menu items. Each answers the refusal text, or "" when the value is accepted.
// Internal to the portal's controllers.
#pragma once

#include <string>

namespace portal {

// An empty address is accepted (the field is optional); otherwise one "@" with a local part before it
// and a domain after it that holds a dot between non-empty labels, and no blanks or control characters.
std::string CheckEmail(const std::string& email);

// The first segment of an application id: the route the application's pages live under ("duv-ev" for
// "duv-ev#<id>").
std::string ApplicationRoute(const std::string& applicationID);

// A landing address of an application. Addresses are relative to the application's own route: they
// begin with "/" and do not name the application again ("/acl/default", not "/duv-ev/acl/default",
// which would lead to /duv-ev/duv-ev/acl/default). Empty is accepted (the application's root).
// Outside applications only need the leading "/" (the address follows their host).
std::string CheckLandingAddress(const std::string& address, const std::string& applicationID, bool outside);

// A menu item's address: as a landing address of its application; empty and "#" (an item that only
// holds others) are accepted too.
std::string CheckMenuAddress(const std::string& address, const std::string& applicationID);

// Titles compared as the administration shows them: blanks at both ends dropped, ASCII letters in
// either case equal.
bool SameTitle(const std::string& a, const std::string& b);

}  // namespace portal
