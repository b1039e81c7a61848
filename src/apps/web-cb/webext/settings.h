// How web-cb's registration reads its settings: booleans by the accepted words, the certificate list,
// and the two store connections with their start-up line. Stateless; used on the initialising thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace webcb::webext {

// "1", "t", "T", "TRUE", "true", "True" give true; "0", "f", "F", "FALSE", "false", "False" false; any
// other text (the empty text included) is no boolean.
std::optional<bool> ParseConfigBool(const std::string& text);

// A boolean setting: false when it is no boolean; with `report`, the line
// `<key>: parsing "<value>": invalid syntax` is logged then.
bool ReadConfigBool(const toolkit::M& config, const std::string& key, bool report);

// `LDAPCertificate` split at every "|" (empty parts kept); an empty value gives no files.
std::vector<std::string> SplitCertificates(const std::string& value);

// One line of web-cb's log (helper::LogLine: "WARNING " and "ERROR " at the start give the type).
void StandardLog(const std::string& message);

// The store connection of the database named by `databaseKey` ("database" or "acldatabase"), with the
// "timeout" of 10 seconds and the password from the environment when set; prints "Connecting to: "
// and the settings without the password, then an empty line. The connection passes the failure seam.
std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareStoreConnection(const toolkit::M& config,
                                                                        const std::string& databaseKey);

}  // namespace webcb::webext
