// The access reports' HTTP suites: web-cb's loopback server (webcb_controllers/fixture.h) with users,
// sessions, audit records and rights rows seeded once per process. The server runs nine hours east of
// UTC, so a report that prints UTC times shows it does.
//
// Users (login id: groups, full name): t15_amy (CB_VIEW, "Amy Brook"), t15_bob (CB_VIEW and CB_EDIT,
// "Bob Ross"), t15_cat (SS_VIEW, outside the application, "Amy Brook" as well).
// Requesters: t15_admin (CB_ADMIN, an administrator), t15_reader (CB_RPT_READER: Read on both report
// sections, no administrator), t15_none (CB_RPT_NONE: no right). Their roles are web-cb's: only those
// give rights in web-cb.
// Sessions (id: login, country, group, created .. expired, UTC 2017):
//   s15-amy-1: t15_amy, NL, "CB_VIEW", 1 March 08:00 .. 09:00
//   s15-cat-1: t15_cat, NL, "SS_VIEW", 10 March 08:00 .. 09:00
//   s15-bob-1: t15_bob, BE, "CB_VIEW,CB_EDIT", 15 March 08:00 .. 09:00
//   s15-amy-2: t15_amy, DE, "CB_VIEW", 31 March 20:00 .. 1 April 00:00
//   s15-bob-2: t15_bob, BE, "CB_VIEW,CB_EDIT", 2 April 08:00 .. 09:00
// Audit records of t15_amy and t15_bob (id: full name, do, module, group, dateaccess, expiredtime,
// session), every one of country "NL" but L02 and L04 ("BE"):
//   L01: "Amy Brook", "Open Page", "Dashboard", "CB_VIEW", 5 Jan 09:30:00, 5 Jan 23:59:59, s15-amy-1
//        (whatchanged, oldvalue, newvalue "-", groupdescription "Viewers", requesturi, sources "page")
//   L02: "Bob Ross", "Save", "Initiative", "CB_VIEW, CB_EDIT", 5 Jan 10:00, 6 Jan 09:00, s15-bob-1
//        ("Name", "Old", "New", "Viewers, Editors")
//   L03: "AMY brookes", "a.b", "Config", "CB_VIEW", 10 Jan 00:00, 1 Feb 00:00:00, s15-amy-2 (no texts)
//   L04: "Bob Ross", "axb", "Config", "CB_EDIT", 10 Jan 08:00, 1 Feb 00:00:01, s15-bob-2
//   L05: "Amy Brook", "Export", "Dashboard", "CB_VIEW", no dateaccess, 20 Jan 00:00, s15-amy-2
// Audit records of others, in the sessions' audit lookups and logs: L06 (t15_other, "Open Page",
// "Dashboard", 15 Mar 08:05, s15-bob-1), L07 (t15_other, "Save", "Initiative", 2 Apr 08:05, s15-bob-2),
// L08 (t15_cat, "Open Page", 10 Mar 08:05, s15-cat-1), L09 (t15_other, "open page", "Dashboard",
// oldvalue "don't", newvalue "ABC def", 1 Mar 08:10, s15-amy-1). Twenty-five records P01 to P25 of t15_pager, a minute apart
// from 1 June 2017 00:00 UTC.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/value.h"
#include "webcb_controllers/fixture.h"
#include "workbook_check/workbook_check.h"

namespace webcb_reports_test {

using webcb_controllers_test::Answer;
using webcb_controllers_test::Browser;
using Strings = std::vector<std::string>;

// One entry of a grid request's filter tree, an entry with sub-entries, and the tree of the entries.
toolkit::M Entry(const std::string& field, const std::string& op, const std::string& value,
                 const std::string& type = "");
toolkit::M WithSubs(const toolkit::List& subs, const toolkit::M& own = toolkit::M());
toolkit::M FilterOf(const std::string& logic, const toolkit::List& entries);
toolkit::List Texts(const Strings& texts);

class ReportsTest : public webcb_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();

  // Posts the JSON body to /web-cb/acl/<route>, with the largest page ("Take") when it names none.
  static Answer PostReport(Browser& b, const std::string& route, const toolkit::M& body);
  // The "_id" of the page rows (the grid record {Data, Total}) that begin with the prefix, in order,
  // and the page's Total.
  static std::pair<Strings, int64_t> IdsOf(const toolkit::M& page, const std::string& prefix);

  // Removes the rows of the table the filters select.
  static void DeleteAcl(const std::string& table, const dalven::Filters& where);
  static void DeleteApp(const std::string& table, const dalven::Filters& where);
  static void InsertApp(const std::string& table, const toolkit::M& doc);
  static std::vector<toolkit::M> AppRows(const std::string& table);

  // The report files of the download folder (the fixture's own file and owner records left out).
  static Strings Reports();
  static void ClearReports();
  // The path of the file a report answer names, checked to be a success whose file exists.
  static std::string FileOf(const Answer& a);
};

}  // namespace webcb_reports_test
