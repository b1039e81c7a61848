// The access-control, audit and legacy-user records of rud-ev on both backends: the stored keys of
// every record and embedded record exactly, the stored element types, the read-back record equal to the
// saved one, the database each record lives in, the constructors, the legacy login record and the
// action catalogue written by queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "dalven/filter.h"
#include "rudev_models/backends.h"

namespace {

using rudev::Database;
using rudev_test::DocKeys;
using rudev_test::DocType;
using rudev_test::When;
using Keys = std::vector<std::string>;

// The base fixture supplies the backend under test and the helpers used throughout: RoundTrip,
// Ctx, Conn, Raw, Count and FilledCollections. The tests take the backend as their parameter, so
// none of them may rely on behaviour that only one backend has.
class AccessStore : public rudev_test::BackendTest {};

// The key order counts, because the stored shape is compared in sequence. The three rights blocks
// of the accessibility record share this list.
const Keys kScopeKeys = {"create", "read", "update", "delete", "owned", "curtain", "masked", "upload"};

// CountryCode, SourceType, Sources and IPAddress are left unset, so a round trip of this record
// also covers empty fields. The times stay within milliseconds, the precision of a BSON date-time;
// anything finer would be lost and the record read back would differ.
rudev::LogModel SampleLog() {
  rudev::LogModel m = rudev::NewLogModel();
  m.UserID = "ann";
  m.FullName = "Ann Lee";
  m.FirstName = "Ann";
  m.LastName = "Lee";
  m.Country = "GLOBAL";
  m.Group = "RB_ADMIN, RB_VIEWER";
  m.GroupDescription = "Admin, Viewer";
  m.Module = "Scorecard";
  m.Do = "Open";
  m.WhatChanged = "Name";
  m.OldValue = "a";
  m.NewValue = "b";
  m.DateAccess = When(2024, 3, 1, 9, 30, 15, 120);
  m.SessionID = "S1";
  m.LoginTime = When(2024, 3, 1, 9, 0);
  m.ExpiredTime = When(2024, 3, 1, 11, 0);
  m.RequestURI = "/rud-ev/scorecard/default";
  return m;
}

// Every call makes a new id, so two sample users can be stored side by side; they are otherwise
// equal until a test changes them.
rudev::SysUserModel SampleUser() {
  rudev::SysUserModel m;
  m.Id = toolkit::ObjectId::New();
  m.Username = "ann";
  m.Fullname = "Ann Lee";
  m.Enable = true;
  m.Email = "ann@example.org";
  m.Roles = "Admin";
  m.Password = "9098b617171e5464c43a69093fed6963";
  return m;
}

// One case per record type: the filled record's round trip through the context of its database, its
// stored keys in order, and the keys of the sub-documents at the given paths.
TEST_P(AccessStore, EveryRecordTypeStoresItsDeclaredKeysAndReadsBackWhole) {
  // Each case gives a name, a function that saves a filled record and returns the stored document,
  // the top-level keys in order, and key lists for nested paths. A field added to a record must be
  // added here in its stored position. In a path such as "menu.0" the number is the index in the
  // list.
  rudev_test::ExpectStoredShapes({
      {"AccessibilityModel",
       [&] {
         rudev::AccessibilityModel m;
         m.ID = toolkit::ObjectId::New();
         m.RoleID = "RB_ADMIN";
         m.AccessID = "RBSCORECARD";
         m.Title = "Scorecard";
         m.Url = "/rud-ev/scorecard/default";
         m.ParentID = "RBROOT";
         m.AllowStatus = true;
         // A different switch is set in each of the three blocks, so blocks swapped while writing
         // or reading would show up when the record is read back.
         m.Global.Read = true;
         m.Region.Masked = true;
         m.Country.Upload = true;
         return RoundTrip(m);
       },
       {"_id", "roleid", "accessid", "title", "url", "parentid", "allowstatus", "global", "region", "country"},
       {{"global", kScopeKeys}, {"region", kScopeKeys}, {"country", kScopeKeys}}},
      {"LogModel",
       [&] {
         rudev::LogModel m = SampleLog();
         return RoundTrip(m);
       },
       {"_id", "userid", "fullname", "firstname", "lastname", "country", "countrycode", "group", "groupdescription",
        "module", "do", "whatchanged", "oldvalue", "newvalue", "dateaccess", "sessionid", "logintime", "expiredtime",
        "sourcetype", "sources", "requesturi", "ipaddress"},
       {}},
      {"UserAuditTrailModel",
       [&] {
         rudev::UserAuditTrailModel m = rudev::NewUserAuditTrailModel();
         m.UserID = "ann";
         m.SessionID = "ann";
         m.ActionTime = When(2024, 3, 1, 9, 30, 15, 1);
         m.TypeOfChange = "Update User";
         m.UserIDChanged = "bob";
         m.FieldChanged = "Country";
         m.OldValue = "GLOBAL";
         m.NewValue = "India";
         m.Application = "rud-ev";
         return RoundTrip(m);
       },
       {"_id", "userid", "sessionid", "actiontime", "typeofchange", "useridchanged", "fieldchanged", "oldvalue",
        "newvalue", "application"},
       {}},
      {"GPDNotificationModel",
       [&] {
         // Apart from "_id", this record's stored keys keep the mixed case of its fields, unlike
         // the lower-case keys of the log and trail records. Its id is plain text chosen by the
         // caller.
         rudev::GPDNotificationModel m;
         m.Id = "N-100";
         m.SenderPSID = "1001";
         m.ReceiverPSID = "ann";
         m.SendingDate_DB = 20240301;
         m.DashboardReport_ID = "/reports/7||Monthly NPS";
         m.URL = "/reports/7";
         m.Name = "Monthly NPS";
         m.IsRead_DB = 1;
         m.Message = "New report";
         m.NotificationType = "report";
         m.Event = "published";
         return RoundTrip(m);
       },
       {"_id", "SenderPSID", "ReceiverPSID", "SendingDate_DB", "DashboardReport_ID", "URL", "Name", "IsRead_DB",
        "Message", "NotificationType", "Event"},
       {}},
      {"SysUserModel",
       [&] {
         rudev::SysUserModel m = SampleUser();
         return RoundTrip(m);
       },
       {"_id", "username", "fullname", "enable", "email", "roles", "password"},
       {}},
      {"SysRolesModel",
       [&] {
         rudev::SysRolesModel m;
         m.Id = toolkit::ObjectId::New();
         m.Name = "Admin";
         rudev::Detailsmenu page;
         page.Menuid = "M1";
         page.Menuname = "Scorecard";
         page.Access = page.View = page.Create = page.Approve = page.Delete = page.Process = page.Edit = true;
         page.Parent = "M0";
         page.Haschild = true;
         page.Enable = true;
         page.Url = "/rud-ev/scorecard/default";
         page.Checkall = true;
         // The second entry is a default one, so the list must also survive with an element whose
         // fields were never filled. Only the first entry's keys are listed in the expectations.
         m.Menu = {page, rudev::Detailsmenu{}};
         m.Status = true;
         return RoundTrip(m);
       },
       {"_id", "name", "menu", "status"},
       {{"menu.0",
         {"menuid", "menuname", "access", "view", "create", "approve", "delete", "process", "edit", "parent",
          "haschild", "enable", "url", "checkall"}}}},
      {"SysUserLogModel",
       [&] {
         rudev::SysUserLogModel m = rudev::NewSysUserLogModel();
         m.Userid = toolkit::ObjectId::New();
         m.Username = "ann";
         m.Logintime = When(2024, 3, 1, 9, 0, 0, 5);
         return RoundTrip(m);
       },
       {"_id", "userid", "username", "logintime"},
       {}},
      {"TopMenuModel",
       [&] {
         // The stored keys mix two styles: "haschild" is in lower case while the other fields keep
         // their capitals. Making them uniform would no longer match what is stored.
         rudev::TopMenuModel m;
         m.Id = "TM1";
         m.PageId = "P1";
         m.Parent = "TM0";
         m.Title = "Dashboard";
         m.Url = "/rud-ev/dashboard/default";
         m.IndexMenu = 3;
         m.Enable = true;
         m.Haschild = true;
         return RoundTrip(m);
       },
       {"_id", "PageId", "Parent", "Title", "Url", "IndexMenu", "Enable", "haschild"},
       {}},
      {"SequenceModel",
       [&] {
         rudev::SequenceModel m = rudev::NewSequenceModel();
         m.Collname = "initiative";
         m.Lastnumber = 41;
         m.Locked = true;
         return RoundTrip(m);
       },
       {"_id", "collname", "lastnumber", "locked"},
       {}},
  });
}

// Stored element types: object ids, text ids as strings, integers in 32 bits while they fit and in 64
// beyond, booleans, date-times to the millisecond (a never-set one as year 1), lists and sub-documents.
TEST_P(AccessStore, FieldKindsAreStoredInTheirEncodings) {
  rudev::SequenceModel big = rudev::NewSequenceModel();
  big.Collname = "metric";
  // This is 2147483648, one more than the largest 32-bit integer, and so the smallest positive
  // value that needs 64 bits. The cast comes before the shift because shifting a plain int that
  // far would not fit. The date number 20240301 below shows the 32-bit side.
  big.Lastnumber = int64_t(1) << 31;
  mongo::Document seq = RoundTrip(big);
  EXPECT_EQ(DocType(seq, "_id"), BSON_TYPE_OID);
  EXPECT_EQ(DocType(seq, "lastnumber"), BSON_TYPE_INT64);
  EXPECT_EQ(DocType(seq, "locked"), BSON_TYPE_BOOL);

  rudev::GPDNotificationModel note;
  note.Id = "N-1";
  note.SendingDate_DB = 20240301;
  mongo::Document n = RoundTrip(note);
  EXPECT_EQ(DocType(n, "_id"), BSON_TYPE_UTF8);
  EXPECT_EQ(DocType(n, "SendingDate_DB"), BSON_TYPE_INT32);
  EXPECT_EQ(DocType(n, "IsRead_DB"), BSON_TYPE_INT32);

  rudev::LogModel log = SampleLog();
  mongo::Document l = RoundTrip(log);
  EXPECT_EQ(DocType(l, "dateaccess"), BSON_TYPE_DATE_TIME);
  // One iterator serves several documents. Each find places it anew and returns false for a
  // missing key, so the value may be read only after the ASSERT has passed.
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init_find(&it, l.Bson(), "dateaccess"));
  EXPECT_EQ(bson_iter_date_time(&it), log.DateAccess.UnixMilliSec());
  ASSERT_TRUE(bson_iter_init_find(&it, l.Bson(), "expiredtime"));
  EXPECT_EQ(bson_iter_date_time(&it), log.ExpiredTime.UnixMilliSec());

  // Built without its constructor, so the user id and the login time are really unset. The id must
  // still be stored as an object id, and the time as year 1 rather than as a null or a missing
  // key. The zero constant is in seconds, hence the factor of 1000.
  rudev::SysUserLogModel login;
  login.Id = toolkit::ObjectId::New();
  mongo::Document s = RoundTrip(login);
  EXPECT_EQ(DocType(s, "userid"), BSON_TYPE_OID);
  ASSERT_TRUE(bson_iter_init_find(&it, s.Bson(), "logintime"));
  EXPECT_EQ(bson_iter_date_time(&it), toolkit::Time::kZeroUnix * 1000) << "a never-set time is 0001-01-01T00:00:00Z";

  rudev::SysRolesModel role;
  role.Id = toolkit::ObjectId::New();
  // One default entry is enough to make "menu.0" exist, so the type of an element can be checked
  // as well as that of the list.
  role.Menu = {rudev::Detailsmenu{}};
  mongo::Document r = RoundTrip(role);
  EXPECT_EQ(DocType(r, "menu"), BSON_TYPE_ARRAY);
  EXPECT_EQ(DocType(r, "menu.0"), BSON_TYPE_DOCUMENT);

  rudev::AccessibilityModel rights;
  rights.ID = toolkit::ObjectId::New();
  mongo::Document a = RoundTrip(rights);
  EXPECT_EQ(DocType(a, "global"), BSON_TYPE_DOCUMENT);
  EXPECT_EQ(DocType(a, "global.masked"), BSON_TYPE_BOOL);
}

// The audit and trail records and the rights rows land in the access-control database; the legacy
// users, roles, logins, top menu and counters in the application's.
TEST_P(AccessStore, EachRecordLandsInItsDatabase) {
  // Records made by their constructors bring an id with them; the others are given one by hand
  // before they are saved. One record of each type is stored, so every collection named below is
  // filled by exactly one kind of record.
  rudev::LogModel log = rudev::NewLogModel();
  rudev::UserAuditTrailModel trail = rudev::NewUserAuditTrailModel();
  rudev::AccessibilityModel rights;
  rights.ID = toolkit::ObjectId::New();
  rudev::GPDNotificationModel note;
  note.Id = "N-1";
  rudev::SysUserModel user = SampleUser();
  rudev::SysRolesModel role;
  role.Id = toolkit::ObjectId::New();
  rudev::SysUserLogModel login = user.GetLoginLog();
  rudev::TopMenuModel menu;
  menu.Id = "TM1";
  rudev::SequenceModel seq = rudev::NewSequenceModel();
  ASSERT_FALSE(Ctx<rudev::LogModel>().Save(log));
  ASSERT_FALSE(Ctx<rudev::UserAuditTrailModel>().Save(trail));
  ASSERT_FALSE(Ctx<rudev::AccessibilityModel>().Save(rights));
  ASSERT_FALSE(Ctx<rudev::GPDNotificationModel>().Save(note));
  ASSERT_FALSE(Ctx<rudev::SysUserModel>().Save(user));
  ASSERT_FALSE(Ctx<rudev::SysRolesModel>().Save(role));
  ASSERT_FALSE(Ctx<rudev::SysUserLogModel>().Save(login));
  ASSERT_FALSE(Ctx<rudev::TopMenuModel>().Save(menu));
  ASSERT_FALSE(Ctx<rudev::SequenceModel>().Save(seq));
  // The action record is stored by an insert query naming its own table, whereas the records above
  // go through Save.
  rudev::ActionModel action{toolkit::ObjectId::New(), "rud-ev", "Scorecard", "Open"};
  ASSERT_FALSE(Conn<rudev::ActionModel>()->NewQuery()->From(action.TableName())->Insert()->Exec(
      toolkit::M{{"data", toolkit::Value(action)}}));

  // Takes its list by value and sorts the copy, so the order in which a backend lists its
  // collections does not matter. Both databases are compared in full: a record saved to the wrong
  // one is missing from one list and extra in the other.
  auto sorted = [](Keys k) {
    std::sort(k.begin(), k.end());
    return k;
  };
  EXPECT_EQ(sorted(FilledCollections(Database::AccessControl)),
            sorted({"GPDNotification", "acl_accessibility", "acl_action", "acl_log", "acl_useraudittrail"}));
  EXPECT_EQ(sorted(FilledCollections(Database::Application)),
            sorted({"Sequence", "SysRoles", "SysUsers", "SysUsersLog", "TopMenu"}));
}

// A record made by its constructor is stored under its fresh id; a second save replaces that document.
TEST_P(AccessStore, ConstructorMadeRecordsSavedTwiceStayOneDocument) {
  // The record is a copy, and both saves use that same copy and therefore the same id, which is
  // why the count must be 1 and not 2. A failed ASSERT leaves only this lambda, so the remaining
  // record types are still tried, and the trace names the table that failed.
  auto twice = [&](auto m, const char* table, Database db) {
    SCOPED_TRACE(table);
    EXPECT_FALSE(m.Id.IsZero());
    ASSERT_FALSE(Ctx(db).Save(m));
    ASSERT_FALSE(Ctx(db).Save(m));
    EXPECT_EQ(Count(db, table), 1);
    EXPECT_FALSE(Raw(db, table, m.RecordID()).Empty());
  };
  twice(rudev::NewLogModel(), "acl_log", Database::AccessControl);
  twice(rudev::NewUserAuditTrailModel(), "acl_useraudittrail", Database::AccessControl);
  twice(rudev::NewSysUserLogModel(), "SysUsersLog", Database::Application);
  twice(rudev::NewSequenceModel(), "Sequence", Database::Application);
  // Two records made one after the other must differ in id, or saving the second would replace the
  // first.
  EXPECT_NE(rudev::NewLogModel().Id, rudev::NewLogModel().Id);
}

// A legacy user keeps its login name under "username" and its digest under "password", and a search on
// "username" finds it; its login record carries its id and name and the time now.
TEST_P(AccessStore, LegacyUserIsFoundByUsernameAndGivesItsLoginRecord) {
  // The second user is there to be left out: a search that ignored its condition would return two
  // rows.
  rudev::SysUserModel ann = SampleUser(), bob = SampleUser();
  bob.Id = toolkit::ObjectId::New();
  bob.Username = "bob";
  ASSERT_FALSE(Ctx<rudev::SysUserModel>().Save(ann));
  ASSERT_FALSE(Ctx<rudev::SysUserModel>().Save(bob));
  // Reads the document by its stored keys and not through the model, so a wrong key cannot be
  // hidden by the same mapping being used in both directions.
  mongo::Document raw = Raw(Database::Application, "SysUsers", ann.RecordID());
  EXPECT_EQ(raw.GetString("username"), "ann");
  EXPECT_EQ(raw.GetString("password"), ann.Password);

  auto [cursor, err] = Ctx<rudev::SysUserModel>().Find(rudev::SysUserModel{},
                                                       toolkit::M{{"where", dalven::Eq("username", "ann")}});
  ASSERT_FALSE(err) << err.Text();
  std::vector<rudev::SysUserModel> found;
  ASSERT_FALSE(cursor->Fetch(&found, 0, true));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Id, ann.Id);
  EXPECT_EQ(found[0].Password, ann.Password);

  // The two readings bracket the call. The checks below allow equality, so they still hold when
  // the clock does not advance between the readings.
  toolkit::Time before = toolkit::Time::Now();
  rudev::SysUserLogModel login = ann.GetLoginLog();
  toolkit::Time after = toolkit::Time::Now();
  EXPECT_FALSE(login.Id.IsZero());
  EXPECT_NE(login.Id, ann.Id);
  EXPECT_EQ(login.Userid, ann.Id);
  EXPECT_EQ(login.Username, "ann");
  EXPECT_FALSE(login.Logintime.Before(before));
  EXPECT_FALSE(login.Logintime.After(after));
  EXPECT_EQ(Count(Database::Application, "SysUsersLog"), 0) << "the login record is saved by its caller";
}

// The action catalogue is written and read by queries on its collection.
TEST_P(AccessStore, ActionCatalogueIsWrittenAndReadByQueries) {
  const auto& conn = Conn<rudev::ActionModel>();
  rudev::ActionModel open{toolkit::ObjectId::New(), "rud-ev", "Scorecard", "Open"};
  rudev::ActionModel save{toolkit::ObjectId::New(), "rud-ev", "Scorecard", "Save"};
  // Both actions share the application and the module and differ only in name, so the search below
  // returns one row only if its two conditions are applied together.
  for (const auto& a : {open, save})
    ASSERT_FALSE(conn->NewQuery()->From("acl_action")->Insert()->Exec(toolkit::M{{"data", toolkit::Value(a)}}));
  mongo::Document raw = Raw(Database::AccessControl, "acl_action", open.RecordID());
  // These keys come from turning the record into a value for the insert, so that conversion has to
  // use the stored names, such as "modules", and not the field names.
  EXPECT_EQ(DocKeys(raw), (Keys{"_id", "app", "modules", "name"}));

  auto [cursor, err] =
      conn->NewQuery()->From("acl_action")->Where(dalven::Eq("app", "rud-ev"), dalven::Eq("name", "Save"))->Cursor();
  ASSERT_FALSE(err) << err.Text();
  std::vector<rudev::ActionModel> rows;
  ASSERT_FALSE(cursor->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Id, save.Id);
  EXPECT_EQ(rows[0].Modules, "Scorecard");
  EXPECT_EQ(rows[0].TableName(), "acl_action");
}

// Parameterised tests run only once they are instantiated, and this line does so for the whole
// fixture. A further TEST_P on it needs no registration of its own.
RUDEV_BOTH_BACKENDS(AccessStore);

}  // namespace
