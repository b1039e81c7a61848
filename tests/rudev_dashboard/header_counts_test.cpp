// The dashboard's header counters (/rud-ev/dashboard/countheader) over HTTP with the dashboard's clock
// fixed: the flags that only zero what is reported, the finish-date window and its unparsable ends, the
// current year's bounds without a window, the geography, the keys with their blanks, the decoder's and
// the store's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "failing_store/failing_store.h"
#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_dashboard_test {
namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;

constexpr const char* kCountHeader = "/rud-ev/dashboard/countheader";
// The blanks at the end, one for some keys and two for others, belong to the keys. With one
// trimmed, Six would find no such key and give -1 in its place.
constexpr const char* kCB = "NumberofCBled ";
constexpr const char* kBank = "NumberofBankwide ";
constexpr const char* kHigh = "NumberofHigh ";
constexpr const char* kMedium = "NumberofMedium  ";
constexpr const char* kRemaining = "NumberofRemaining  ";
constexpr const char* kYtd = "NumberofYTDComplate  ";

// Builds one initiative row with just the fields the cases tell apart. A fresh id per row keeps
// rows distinct even where their other fields agree.
M Counted(const std::string& type, const std::string& impact, const Value& finish, const std::vector<std::string>& regions,
          const std::vector<std::string>& countries) {
  M r{{"_id", Value(toolkit::ObjectId::New())}, {"type", type}, {"BusinessImpact", impact},
      {"Region", Texts(regions)}, {"Country", Texts(countries)}};
  // An absent finish leaves the field out of the row altogether instead of storing an empty value.
  if (!finish.IsAbsent()) r.Set("FinishDate", finish);
  return r;
}

class HeaderCountsTest : public DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    // Now is 2026-06-15 12:00 UTC.
    Insert("Initiative", Counted("CBLED", "High", Value(Time::Date(2026, 3, 1)), {"ASEAN"}, {"SG"}));          // done this year
    Insert("Initiative", Counted("CBLED", "Medium", Value(Time::Date(2026, 9, 1)), {"ASEAN"}, {"MY"}));        // remaining
    Insert("Initiative", Counted("BANKWIDE", "High", Value(Time::Date(2025, 11, 1)), {"GCNA"}, {"HK"}));       // last year
    Insert("Initiative", Counted("BANKWIDE", "Low", Value(Time::Date(2027, 2, 1)), {"ASEAN", "GCNA"}, {"CN"}));  // next year
    // Shows which counters depend on the finish date: without a window this row lifts the CB-led
    // and high counts to 3, while any request with both dates leaves it out, so CB-led reaches 2
    // at most.
    Insert("Initiative", Counted("CBLED", "High", Value(), {"ASEAN"}, {"SG"}));                                // no finish date
  }
  // Logs in anew on each call and returns the Data map of a successful answer. The checks are
  // EXPECTs, which do not stop the test, so a Data of another kind becomes an empty map and shows
  // up in Six as -1 six times.
  static M Counts(const std::string& body) {
    Browser b = Login("dglobal");
    Answer a = Numeric(Post(b, kCountHeader, body));
    EXPECT_EQ(a.status, 200) << a.body;
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "Total Header") << a.body;
    return r.Get("Data").IsMap() ? r.Get("Data").AsM() : M();
  }
  // Lists the counters in the order of the cases' expected numbers. A missing key gives -1, which
  // no expected list holds, so it cannot pass for a count of 0.
  static std::vector<int64_t> Six(const M& d) {
    std::vector<int64_t> out;
    for (const char* key : {kCB, kBank, kHigh, kMedium, kRemaining, kYtd}) out.push_back(d.Has(key) ? d.Get(key).Int() : -1);
    return out;
  }
};

TEST_F(HeaderCountsTest, CountsByFlagsWindowAndGeography) {
  // Kept without braces so that a case can close the object at once or append a window or a
  // geography first.
  const std::string flags = R"("CBLead":true,"BankWide":true,"High":true,"Medium":true)";
  struct Case {
    const char* what;
    std::string body;
    std::vector<int64_t> six;  // CB-led, bank-wide, high, medium, remaining, year-to-date
  };
  // For the window 2025-06-01 to 2026-06-30 only the finishes 2026-03-01 and 2025-11-01 lie
  // inside: one CB-led, one bank-wide, both High, none Medium, and both in remaining and
  // year-to-date, hence {1, 1, 2, 0, 2, 2}. In the zone case 08:00+08:00 is midnight UTC, exactly
  // the March finish; taken as 08:00 UTC it would lose that row and CB-led would be 1.
  const std::vector<Case> cases = {
      {"the body {}: flagged counters 0, the current year's bounds", "{}", {0, 0, 0, 0, 1, 1}},
      {"all flags, no window", "{" + flags + "}", {3, 2, 3, 1, 1, 1}},
      {"one date alone is no window", "{" + flags + R"(,"FromDate":"2026-01-01T00:00:00Z"})", {3, 2, 3, 1, 1, 1}},
      {"both dates: remaining equals year-to-date",
       "{" + flags + R"(,"FromDate":"2025-06-01T00:00:00Z","ToDate":"2026-06-30T00:00:00Z"})", {1, 1, 2, 0, 2, 2}},
      {"both ends included",
       "{" + flags + R"(,"FromDate":"2026-03-01T00:00:00Z","ToDate":"2026-09-01T00:00:00Z"})", {2, 0, 1, 1, 2, 2}},
      {"the zone of the text is honoured",
       "{" + flags + R"(,"FromDate":"2026-03-01T08:00:00+08:00","ToDate":"2026-09-01T00:00:00.5Z"})", {2, 0, 1, 1, 2, 2}},
      {"an unparsable FromDate counts everything up to ToDate",
       "{" + flags + R"(,"FromDate":"March","ToDate":"2026-12-31T00:00:00Z"})", {2, 1, 2, 1, 3, 3}},
      {"an unparsable ToDate counts nothing", "{" + flags + R"(,"FromDate":"2020-01-01T00:00:00Z","ToDate":"soon"})",
       {0, 0, 0, 0, 0, 0}},
      {"a region", "{" + flags + R"(,"Region":["GCNA"]})", {0, 2, 1, 0, 0, 0}},
      {"a region and a country must both meet", "{" + flags + R"(,"Region":["ASEAN"],"Country":["CN","MY"]})",
       {1, 1, 0, 1, 1, 0}},
      {"texts are exact", "{" + flags + R"(,"Country":["sg"]})", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Six(Counts(c.body)), c.six) << c.what;
}

TEST_F(HeaderCountsTest, TheKeysKeepTheirBlanks) {
  // One flag is enough here: the counters that were not asked for must still be present in the
  // answer.
  const M d = Counts(R"({"CBLead":true})");
  std::vector<std::string> keys = d.KeyList();
  std::sort(keys.begin(), keys.end());
  // The expected keys stand in sorted order, bank-wide before CB-led, unlike the order Six uses.
  EXPECT_EQ(keys, (std::vector<std::string>{kBank, kCB, kHigh, kMedium, kRemaining, kYtd}));
  EXPECT_FALSE(d.Has("NumberofCBled"));
}

// Under this clock the September 2026 finish, which counts as remaining in June 2026, lies before
// the year's start and drops out of both year-based counters. The body has no flags, so the first
// four stay 0.
TEST_F(HeaderCountsTest, TheYearBoundsFollowTheClock) {
  // In 2027 the initiative finishing in February is complete this year and nothing remains.
  rudev::controllers::dashboard::SetDashboardClock([] { return Time::Date(2027, 3, 1); });
  EXPECT_EQ(Six(Counts("{}")), (std::vector<int64_t>{0, 0, 0, 0, 0, 1}));
}

TEST_F(HeaderCountsTest, FailuresAnswerAFailureResultInfo) {
  Browser b = Login("dglobal");
  // An empty body, a text where a flag belongs and a list in place of the object must each be
  // refused, with Data null and no partial counts.
  for (const char* body : {"", R"({"High":"yes"})", "[1]"}) {
    Answer a = Numeric(Post(b, kCountHeader, body));
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << body << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  {
    // The failure lasts as long as this object, so the braces end it before the next block injects
    // another one.
    failing_store::NoCursorReads none(failing_store::FailEvery("READ", "Initiative"));
    Answer a = Numeric(Post(b, kCountHeader, "{}"));
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Cursor Not initialized..") << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  // A read that breaks off part way, at the first count or at a later one, is a failure with the
  // store's text, never a smaller count: the flagged counters all find several initiatives here.
  for (size_t keep : {size_t{0}, size_t{1}}) {
    failing_store::FailFetches broken([](const std::string& table, const dalven::Filters&) { return table == "Initiative"; },
                                      keep);
    Answer a = Numeric(Post(b, kCountHeader, R"({"CBLead":true,"BankWide":true,"High":true,"Medium":true})"));
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << keep << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  {
    // The body sets no flag, yet the fourth read of the table is reached and its failure reported:
    // a flag left out zeroes the counter but does not save its query.
    failing_store::FailOperations failing(failing_store::FailNth("READ", "Initiative", 4));
    Answer a = Numeric(Post(b, kCountHeader, "{}"));
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Cursor Not initialized..") << "a query that cannot start: " << a.body;
  }
  // Without a session the answer is a redirect that still carries a JSON error. A signed-in
  // account lacking the right gets its refusal as a message instead.
  Browser anonymous;
  Answer a = Numeric(Post(anonymous, kCountHeader, "{}"));
  EXPECT_EQ(a.status, 307);
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  Browser other = Login("cid");
  EXPECT_EQ(Numeric(Post(other, kCountHeader, "{}")).json.AsM().GetString("Message"), "Access denied");
}

}  // namespace
}  // namespace rudev_dashboard_test
