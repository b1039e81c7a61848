// The Initiatives page in a real browser: the seeded administrator adds an initiative through the page's
// editor and sees its card with its business impact, dates, sponsor (of the sponsor master), milestone
// and key metric; changes a stored initiative of two
// mappings ("Change": its name and its milestone) and sees the card follow; removes the new one after the
// confirmation and sees it gone. The store then holds the changed initiative with everything the editor
// does not show as it was (the second mapping, the investment id, the cost, the regions, the attachment,
// the milestone's country), and nothing of the removed one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/models/initiative.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Fixture for the test of the initiative editor. It makes sure that a browser is there and the
// site is started; the test itself fills the tables, drives the page and then compares the store
// with the records it saved at the beginning.
class InitiativesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, so neither the site start below nor the test body runs without
    // a browser.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

// A stored day as "YYYY-MM-DD".
std::string Day(const Value& v) {
  // The text of a time begins with its date, so the first ten characters of something like
  // 2026-02-01T00:00:00Z are the day.
  if (v.IsTime()) return v.AsTime().RFC3339Nano().substr(0, 10);
  // A date that is stored as text is cut in the same way, so the checks work with either form.
  return toolkit::ToString(v).substr(0, 10);
}

// Builds one step as JavaScript source. Both wait and act are function bodies, not expressions, so
// wait must contain its own return. With an empty act the key is left out altogether: a wait of
// "return true;" alone becomes an object with what and wait only.
std::string Step(const std::string& what, const std::string& wait, const std::string& act = "") {
  return "{what: " + toolkit::Quote(what) + ", wait: function (d, w) { " + wait + " }" +
         (act.empty() ? std::string() : ", act: function (d, w) { " + act + " }") + "}";
}

TEST_F(InitiativesPageTest, AnInitiativeIsAddedChangedAndRemovedOnThePage) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // Both are made before the first change to either table, so that the rows kept are the original
  // ones.
  webcb_site::KeptTable kept("Initiative"), keptSponsors("PXQSponsor");
  // With the table empty, the number of cards and of stored rows with a given name can be checked
  // exactly.
  webcb_site::ClearTable(site.app, "Initiative");
  // A sponsor of the sponsor master, which the editor offers.
  webcb::PXQSponsorModel sponsor;
  sponsor.Id = toolkit::ObjectId::New();
  // The editor step sets the sponsor field to this same text, and the new card must show it, so
  // the two have to stay alike.
  sponsor.Name = "Sam Sponsor";
  webcb_site::SaveRecord(site.app, "PXQSponsor", Value(&sponsor));

  // The first category of the year with a key metric: the editor offers it.
  const int64_t year = Time::Now().Local().Civil().year;
  // Reads the category table of that year without a filter and in the order of seq, which settles
  // which category counts as the first.
  auto [categories, cerr] = appshared::ReadAll(site.app, webcb::controllers::SCTableName(year, "BusinessDriverL1"), {}, {"seq"});
  ASSERT_FALSE(cerr);
  std::string category, categoryName, metric, metricName;
  for (const M& c : categories)
    if (c.Get("businessmetric").Len() > 0 && category.empty()) {
      // The check for an empty category in the condition keeps the first match; later categories
      // with a metric are passed over. The length check there also makes it correct to take item 0
      // below.
      category = c.GetString("idx");
      categoryName = c.GetString("name");
      const M m = c.Get("businessmetric").Items()[0].AsM();
      metric = m.GetString("id");
      metricName = m.GetString("datapoint");
    }
  // Stops the test early, since the editor steps and the final checks all need this metric. Its id
  // is also put unquoted into an attribute selector, so it must be a valid CSS identifier.
  ASSERT_FALSE(metric.empty()) << "the site's year has no key metric";

  // A stored initiative of two mappings, with what the editor does not show.
  const Time start = Time::Date(int(year), 2, 1), finish = Time::Date(int(year), 11, 30);
  // The country and the completion fields are not part of what the steps type. The country is
  // checked at the end, to prove that saving a new milestone name does not drop the rest of the
  // milestone.
  const M milestone{{"Name", "Design"}, {"StartDate", Value(Time::Date(int(year), 2, 1))},
                    {"EndDate", Value(Time::Date(int(year), 4, 30))}, {"Country", Value(List{Value("SG")})},
                    {"Completed", false}, {"CompletedDate", Value(Time())}, {"Seq", 1.0}};
  // Makes one mapping of initiative 901. Each call gives a new _id, while the number, name, dates
  // and other details are the same; only life cycle, category and key metrics differ, and those
  // are what tell the two mappings apart in the final checks.
  auto record = [&](const std::string& lifeCycle, const std::string& cat, const List& metrics) {
    return M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "901"}, {"ProjectName", "Kept initiative"},
             {"InitiativeType", "KeyEnablers"}, {"BusinessDriverImpact", "Primary"}, {"BusinessImpact", "Medium"},
             {"type", "CBLED"}, {"LifeCycleId", lifeCycle}, {"SCCategory", cat}, {"KeyMetrics", Value(metrics)},
             {"StartDate", Value(start)}, {"FinishDate", Value(finish)}, {"InvestmentId", "INV-9"},
             {"PlannedCost", 1234.5}, {"Region", Value(List{Value("ASA")})}, {"Sponsor", "Priya Raman"},
             {"Milestones", Value(List{Value(milestone)})},
             {"Attachments", Value(List{Value(M{{"filename", "plan.pdf"}, {"description", "The plan"}})})}};
  };
  // DirectIndirect is 2 here and 1 in the other list, so a save that copied one mapping's metrics
  // over the other's would be noticed.
  const List firstMetrics{Value(M{{"BMId", metric}, {"Name", ""}, {"DirectIndirect", int64_t{2}}, {"SCYear", year}})};
  const List secondMetrics{Value(M{{"BMId", "BM-OTHER"}, {"Name", ""}, {"DirectIndirect", int64_t{1}}, {"SCYear", year}})};
  // Both records are kept in variables because their ids are compared with the stored rows at the
  // end.
  const M first = record("LC1", category, firstMetrics), second = record("LC2", "SC-OTHER", secondMetrics);
  webcb_site::SaveRecord(site.app, "Initiative", Value(first));
  webcb_site::SaveRecord(site.app, "Initiative", Value(second));

  // Gives an array expression, to which the caller adds [0] or .length. The title must match in
  // full, so "Kept initiative" does not find "Kept initiative, renamed", and the test can require
  // that no card has the old name.
  auto cards = [](const std::string& name) {
    return "Array.prototype.filter.call(d.querySelectorAll('#panel-lanes li.panel-card'), function (li) {"
           " return li.querySelector('.panel-card-title strong').textContent === " + toolkit::Quote(name) + "; })";
  };
  const std::string y = std::to_string(year);
  // These are statements and not a condition: they return false early, and the step adds its own
  // code and the final return after them. They also declare p in that function.
  const std::string loaded = "var p = d.getElementById('panel-initiativetab'); if (!p || !p.hasAttribute('data-loaded')) return false;";
  // The stored initiative has two cards, one for each mapping. [0] takes the first in the
  // document, which must be the LC1 one, as the expected key metric belongs to it. The editor's
  // fields are set with a change event each, and the metric is ticked only in the next step, once
  // its checkbox exists. Milestone inputs 0, 1 and 2 are name, start and end. Before the removal,
  // confirm is replaced by a function that keeps the question and agrees, because a real dialog
  // would hold up the script.
  std::vector<std::string> steps = {
      Step("the page with the stored initiative's card",
           "if (w.location.pathname !== '/web-cb/initiative/default') return false;" + loaded +
               "var c = " + cards("Kept initiative") + "[0]; if (!c) return false; var t = c.textContent;"
               "return t.indexOf('Design (1 Feb " + y + " to 30 Apr " + y + ")') >= 0 && t.indexOf('Key metrics: " + metricName +
               "') >= 0 && !!c.querySelector('button[data-action=edit]') && !!c.querySelector('button[data-action=remove]');",
           "d.getElementById('initiatives-add').click();"),
      Step("the editor with its lists",
           "return d.getElementById('initiative-editor').open && d.getElementById('initiative-category').options.length > 1;",
           "function set(id, v) { var e = d.getElementById(id); e.value = v; e.dispatchEvent(new w.Event('change')); }"
           "set('initiative-name', 'Browser-made initiative'); set('initiative-start', '" + y + "-03-01');"
           "set('initiative-finish', '" + y + "-10-31'); set('initiative-category', " + toolkit::Quote(category) + ");"
           "set('initiative-lifecycle', d.getElementById('initiative-lifecycle').options[1].value);"
           "set('initiative-impact', 'Secondary'); set('initiative-business-impact', 'High');"
           "set('initiative-sponsor', 'Sam Sponsor');"),
      Step("the key metrics of the category",
           "return !!d.querySelector('#initiative-metrics input[data-metric=" + metric + "]');",
           "d.querySelector('#initiative-metrics input[data-metric=" + metric + "]').checked = true;"
           "var m = d.querySelectorAll('#initiative-milestone-rows input'); m[0].value = 'Launch'; m[1].value = '" + y + "-05-01';"
           "m[2].value = '" + y + "-06-15'; d.getElementById('initiative-save').click();"),
      Step("the new initiative's card with its dates, milestone and key metric",
           "if (d.getElementById('initiative-editor').open) return false;" + loaded +
               "var st = d.getElementById('initiatives-status'); if (st.hidden || !/was saved/.test(st.textContent)) return false;"
               "var c = " + cards("Browser-made initiative") + "[0]; if (!c) return false; var t = c.textContent;"
               "return t.indexOf('High impact') >= 0 && t.indexOf('sponsored by Sam Sponsor') >= 0 && t.indexOf('1 Mar " + y + " to 31 Oct " + y + "') >= 0 && t.indexOf('Launch (1 May " + y + " to 15 Jun " + y +
               ")') >= 0 && t.indexOf('Key metrics: " + metricName + "') >= 0;",
           cards("Kept initiative") + "[0].querySelector('button[data-action=edit]').click();"),
      Step("the editor with the stored initiative",
           "if (!d.getElementById('initiative-editor').open) return false;"
           "var m = d.querySelectorAll('#initiative-milestone-rows input');"
           "return d.getElementById('initiative-editor-title').textContent === 'Change initiative 901' &&"
           " d.getElementById('initiative-name').value === 'Kept initiative' && m[0].value === 'Design' &&"
           " d.getElementById('initiative-start').value === '" + y + "-02-01' &&"
           " d.getElementById('initiative-impact').value === 'Primary' && d.getElementById('initiative-business-impact').value === 'Medium' &&"
           " d.querySelector('#initiative-metrics input[data-metric=" + metric + "]').checked;",
           "d.getElementById('initiative-name').value = 'Kept initiative, renamed';"
           "d.querySelectorAll('#initiative-milestone-rows input')[0].value = 'Design and build';"
           "d.getElementById('initiative-save').click();"),
      Step("the changed card",
           "if (d.getElementById('initiative-editor').open) return false;" + loaded +
               "var c = " + cards("Kept initiative, renamed") + "[0]; if (!c) return false;"
               "return c.textContent.indexOf('Design and build (1 Feb " + y + " to 30 Apr " + y + ")') >= 0 && " +
               cards("Kept initiative") + ".length === 0;",
           "w.__asked = ''; w.confirm = function (q) { w.__asked = q; return true; };" + cards("Browser-made initiative") +
               "[0].querySelector('button[data-action=remove]').click();"),
      Step("the new initiative removed",
           loaded + "var st = d.getElementById('initiatives-status');"
                    "if (st.hidden || st.textContent !== 'Removed the initiative \\u201cBrowser-made initiative\\u201d.') return false;"
                    "return /^Remove the initiative/.test(w.__asked) && " + cards("Browser-made initiative") + ".length === 0 && " +
               cards("Kept initiative, renamed") + ".length === 2;"),  // a card per mapping, in its life cycle's lane
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/initiative/default", steps, 15000);
  // The checks of the store make sense only if each step was carried out, so a failed one ends the
  // test here.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  // Searches by the name typed in the editor; the card's absence alone would not show that the
  // record is gone.
  auto [removed, rerr] = appshared::ReadAll(site.app, "Initiative", {dalven::Eq("ProjectName", "Browser-made initiative")});
  ASSERT_FALSE(rerr);
  EXPECT_TRUE(removed.empty());
  // Searches by number, as the name was changed. One edit was made from one card, yet both
  // mappings must be found and both must have the new name.
  auto [rows, err] = appshared::ReadAll(site.app, "Initiative", {dalven::Eq("InitiativeID", "901")});
  ASSERT_FALSE(err);
  ASSERT_EQ(rows.size(), 2u) << "both mappings stay";
  for (const M& r : rows) {
    // The rows may come back in any order, so the record id decides which set of expected values
    // applies.
    const bool isFirst = toolkit::ToString(r.Get("_id")) == toolkit::ToString(first.Get("_id"));
    EXPECT_TRUE(isFirst || toolkit::ToString(r.Get("_id")) == toolkit::ToString(second.Get("_id"))) << "a mapping kept its record id";
    EXPECT_EQ(r.GetString("ProjectName"), "Kept initiative, renamed");
    // Life cycle, category and metrics must still differ between the rows: the edit is shared, but
    // these stay with their own mapping.
    EXPECT_EQ(r.GetString("LifeCycleId"), isFirst ? "LC1" : "LC2");
    EXPECT_EQ(r.GetString("BusinessDriverImpact"), "Primary");
    EXPECT_EQ(r.GetString("BusinessImpact"), "Medium");
    EXPECT_EQ(r.GetString("SCCategory"), isFirst ? category : "SC-OTHER");
    // An ASSERT, because the next line takes item 0 and needs it to exist.
    ASSERT_EQ(r.Get("KeyMetrics").Len(), 1u);
    const M k = r.Get("KeyMetrics").Items()[0].AsM();
    EXPECT_EQ(k.GetString("BMId"), isFirst ? metric : "BM-OTHER");
    EXPECT_EQ(toolkit::ToString(k.Get("DirectIndirect")), isFirst ? "2" : "1");
    // The editor showed these dates and sent them back untouched, so this also catches a day lost
    // or gained on the way through the browser.
    EXPECT_EQ(Day(r.Get("StartDate")), y + "-02-01");
    EXPECT_EQ(Day(r.Get("FinishDate")), y + "-11-30");
    // From here to the attachment the values were set in the stored record and not changed by any
    // step, so each must come back as it was.
    EXPECT_EQ(r.GetString("InvestmentId"), "INV-9");
    EXPECT_DOUBLE_EQ(toolkit::ToFloat64(r.Get("PlannedCost"), 2), 1234.5);
    EXPECT_EQ(r.GetString("Sponsor"), "Priya Raman");
    ASSERT_EQ(r.Get("Region").Len(), 1u);
    EXPECT_EQ(toolkit::ToString(r.Get("Region").Items()[0]), "ASA");
    EXPECT_EQ(r.Get("Attachments").Len(), 1u);
    ASSERT_EQ(r.Get("Milestones").Len(), 1u);
    const M m = r.Get("Milestones").Items()[0].AsM();
    // The milestone was renamed through one card, and the new name is expected in both mappings,
    // with the dates below unchanged.
    EXPECT_EQ(m.GetString("Name"), "Design and build");
    EXPECT_EQ(Day(m.Get("StartDate")), y + "-02-01");
    EXPECT_EQ(Day(m.Get("EndDate")), y + "-04-30");
    // Checked before item 0 is read; an empty list here would mean that the save had rebuilt the
    // milestone from the editor's fields alone.
    ASSERT_EQ(m.Get("Country").Len(), 1u);
    EXPECT_EQ(toolkit::ToString(m.Get("Country").Items()[0]), "SG");
  }
}

}  // namespace
