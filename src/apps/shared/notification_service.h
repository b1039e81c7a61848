// The user notifications of the business applications: records of "GPDNotification" in the
// access-control database, written by another internal application, which also marks them read through
// its notification service. What does not depend on the application lives here: the list's query, the
// split of a notification's report address and name, and the marking through the service.
//
// Marking sends a GET of <base>/dashboard/updatenotificationstatus with the id as the escaped query value
// "ID" (HTTPS certificates verified, 10 seconds at most per request); an answer other than 2xx is a
// failure naming its status. Only ids of notifications addressed to the signed-in user are ever sent.
//
// Threads: free functions without state; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/query.h"
#include "toolkit/error.h"

namespace appshared {

// A fresh connection to the access-control database (closed by the function that asked for it).
using AclConnectionOpener = std::function<std::pair<dalven::ConnectionPtr, toolkit::Error>()>;

// The user's notifications, newest ("SendingDate_DB") first; the newest 20 unless viewAll.
dalven::QueryPtr NotificationListQuery(const dalven::ConnectionPtr& conn, const std::string& user, bool viewAll);

// URL and Name of a notification from its DashboardReport_ID "<address>||<name>": the first piece is the
// URL; the second, when there is one, the Name (which is left alone otherwise).
void SplitDashboardReport(const std::string& report, std::string* url, std::string* name);

// Marks one notification of the user read: refuses an id that is not the user's before anything is sent,
// prints "Accessing :  " and the address on standard output, and sends the request.
toolkit::Error MarkNotificationRead(const AclConnectionOpener& open, const std::string& user,
                                    const std::string& base, const std::string& id);

// The most ids one marking of several takes: the page marks the notifications it lists (the newest 20,
// or all a user keeps), far fewer.
inline constexpr size_t kMaxNotificationsMarked = 1000;

// Marks each id in turn (without the printed line); an id that is not the user's, or whose request fails,
// does not stop the others and makes the answer the last such failure. An empty list sends nothing; a
// list of more than kMaxNotificationsMarked ids is refused whole before anything is read or sent.
toolkit::Error MarkNotificationsRead(const AclConnectionOpener& open, const std::string& user,
                                     const std::string& base, const std::vector<std::string>& ids);

}  // namespace appshared
