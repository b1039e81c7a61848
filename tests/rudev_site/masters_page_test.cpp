// rud-ev's master pages in a real browser on the whole site: a user with the configuration rights opens
// the masters' page, then adds, edits and removes a life cycle with two sub life cycles, a business
// driver, a scorecard category (whose removal is refused while it holds a key metric), a country (a
// taken code refused at its field, its removal refused while a rollout wave carries it) and a tracker
// segment (its removal refused while a tracker row names it), and sets and removes a key metric's status
// bounds (a contradicting band refused at its field); each change is seen in the list after a
// reload and in the stored record, the life cycle is offered at once by the lookup list the later pages
// read, the country by the country and region lists, and the driver page says where the other pages
// take their drivers from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_site::masters_pages {
namespace {

using toolkit::M;

// The account that SetUp adds to the site and Run signs in with. Both take these constants, so a
// changed password reaches the two sides together.
constexpr const char* kUser = "mara";
constexpr const char* kPassword = "Mara-pass-1";

// Each test is a chain of browser runs on one site: a run changes a record through the pages, the
// store is read directly to check it, and the next run starts from what the last one left. A
// failed run ends its test by ASSERT, because the later steps look for rows that the earlier ones
// made.
class MastersPageTest : public ::testing::Test {
 protected:
  // Runs before each test. A skip here returns from SetUp and gtest then passes over the test
  // body, so without a browser neither the site nor the user is needed.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
    static bool once = false;
    if (once) return;
    // The flag is static because gtest builds a new fixture object for each test, while the user
    // belongs to the site the tests share. Without it the second test would add the same user
    // again.
    once = true;
    AddRetailUser(kUser, kPassword, "RB_SITE_MASTERS", {"RBCONF"});
  }
  // The records whose "Id" is the code, for the life cycle and business driver tables. The other
  // masters are looked up in their tests by other fields, such as idx, CountryCode or _id. An
  // empty answer is how a removal is proved, so a failed read is reported as well and can't pass
  // for one.
  static std::vector<M> Stored(const std::string& table, const std::string& code) {
    auto [rows, err] = appshared::ReadAll(StartSite().app, table, {dalven::Eq("Id", code)});
    // EXPECT and not ASSERT: gtest's fatal checks return without a value, which doesn't compile in
    // a function that returns rows.
    EXPECT_FALSE(err);
    return rows;
  }
  // Plays the steps in the browser from the start path. A step is the text of a JavaScript object:
  // "what" names it, "wait" is the condition to be met and "act", if given, is what is then done.
  // The result is empty on success, so a test compares it with "" and gtest prints the failure
  // text when they differ.
  static std::string Run(const std::string& start, const std::vector<std::string>& steps) {
    const std::string dom = RunDriver(kUser, kPassword, start, steps, 15000, SignIn::Retail);
    // The failure is followed by the markup the browser last saw, cut to 6000 characters to keep
    // the test's output readable. A shorter page is given whole.
    return browser_driver::FailureOf(dom) == "" ? "" : browser_driver::FailureOf(dom) + "\n" +
                                                          browser_driver::SeenMarkup(dom).substr(0, 6000);
  }
};

// Sets a field's value as a person typing would.
std::string Set(const std::string& id, const std::string& value) {
  // The value is pasted as it stands between single quotes in the script, so a quote or a line
  // break has to arrive escaped for JavaScript: "\\n" in the C++ text becomes \n in the script and
  // a new line in the field. "var e" may be declared again, which lets several Sets follow one
  // another in one act. The act must take w as well as d, since the event is built from the page's
  // own window.
  return "var e = d.getElementById('" + id + "'); e.value = '" + value +
         "'; e.dispatchEvent(new w.Event('input', {bubbles: true}));";
}

// Whether the master's list holds a row with the text.
std::string Row(const std::string& key, const std::string& text) {
  // The text is sought in the row's whole text, across its cells, so a part of a cell is enough
  // and any row may match. An empty list gives false. The expression is a single call, so a "!"
  // put before it negates all of it. querySelectorAll returns a NodeList, which has no "some" of
  // its own, hence the borrowed array method.
  return "Array.prototype.some.call(d.querySelectorAll('#" + key + "-rows tr'), function (tr) { return "
         "tr.textContent.indexOf('" + text + "') >= 0; })";
}

// Whether the master's page stands with its list filled. The data-left mark is put on a document
// just before a step leaves it. The next document comes without the mark, so the wait can't be met
// by the old page while the browser is still moving on.
std::string Listed(const std::string& key) {
  return "!d.documentElement.hasAttribute('data-left') && d.getElementById('" + key + "-page') && d.getElementById('" +
         key + "-page').hasAttribute('data-listed')";
}

// A reload of the page, then the list holding (or not) what the change left.
std::vector<std::string> Reloaded(const std::string& key, const std::string& check) {
  // The first step waits for nothing and marks the old document before it reloads. Without the
  // mark, the second step could find its row in the list that was already on the screen and prove
  // nothing about what was stored. The check is joined with &&, so an "or" in it would need its
  // own brackets.
  return {"{what: 'reloading', wait: function (d) { return true; }, act: function (d, w) { "
          "d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
          "{what: 'the list after the reload', wait: function (d) { return " + Listed(key) + " && " + check + "; }}"};
}

std::string Saved(const std::string& key, const std::string& message, const std::string& check) {
  return "{what: 'the saved record listed', wait: function (d) { var s = d.getElementById('" + key +
         "-status'); return !s.hidden && s.className.indexOf('ok') >= 0 && s.textContent === '" + message + "' && " +
         Listed(key) + " && d.getElementById('" + key + "-form').hidden && " + check + "; }}";
}

// The removal of the row with the key: refused once at the question, then confirmed.
std::vector<std::string> Removed(const std::string& key, const std::string& rowKey, const std::string& question,
                                 const std::string& message, const std::string& gone) {
  // The button is kept as an expression and looked up anew in each step, so a list that was drawn
  // again between two steps doesn't leave a stale element behind.
  const std::string button = "d.querySelector('#" + key + "-rows tr[data-key=\"" + rowKey + "\"] ." + key + "-remove')";
  // Answering "no" first shows that the question alone removes nothing: the row's button must
  // still be there before it is clicked again. "gone" is the expression that holds while the
  // record is listed, and the last step negates it. The "!" binds to its first term alone, so
  // callers pass one Row and not a chain of them.
  return {"{what: 'the record to remove', wait: function (d) { return " + Listed(key) + " && " + button +
              "; }, act: function (d) { " + button + ".click(); }}",
          "{what: 'the question', wait: function (d) { return !d.getElementById('" + key +
              "-confirm').hidden && d.getElementById('" + key + "-confirm-text').textContent === '" + question +
              "'; }, act: function (d) { d.getElementById('" + key + "-confirm-no').click(); }}",
          "{what: 'kept', wait: function (d) { return d.getElementById('" + key + "-confirm').hidden && " + button +
              "; }, act: function (d) { " + button + ".click(); }}",
          "{what: 'asked again', wait: function (d) { return !d.getElementById('" + key +
              "-confirm').hidden; }, act: function (d) { d.getElementById('" + key + "-confirm-yes').click(); }}",
          "{what: 'the record gone', wait: function (d) { var s = d.getElementById('" + key +
              "-status'); return s.textContent === '" + message + "' && " + Listed(key) + " && !" + gone + "; }}"};
}

// Opens the row's form and saves it with the new values. formCheck has to hold before anything is
// filled in, which shows that the form came up with the stored record. fill must end in a
// semicolon, because the click on save is written straight after it. The result isn't awaited
// here: the caller adds a Saved step, so that the run doesn't end at the click.
std::vector<std::string> Edit(const std::string& key, const std::string& rowKey, const std::string& formCheck,
                              const std::string& fill) {
  // The row's key stands in double quotes in the selector, so a key such as 41/BM41, with its
  // slash, works as well as a plain code.
  const std::string button = "d.querySelector('#" + key + "-rows tr[data-key=\"" + rowKey + "\"] ." + key + "-edit')";
  return {"{what: 'the record to edit', wait: function (d) { return " + Listed(key) + " && " + button +
              "; }, act: function (d) { " + button + ".click(); }}",
          "{what: 'the edit form', wait: function (d) { return !d.getElementById('" + key + "-form').hidden && " +
              formCheck + "; }, act: function (d, w) { " + fill + " d.getElementById('" + key + "-save').click(); }}"};
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) { to.insert(to.end(), more.begin(), more.end()); }

// The code BRLC is typed once, before the first save is refused for want of a name. The second
// attempt fills in the other fields and leaves the code alone, so the refused form has to keep
// what was typed. The two sub life cycles are entered as two lines of one field and come back in
// the list joined by a comma.
TEST_F(MastersPageTest, ALifeCycleWithTwoSubLifeCyclesIsAddedEditedAndRemoved) {
  // Add, from the masters' page.
  std::vector<std::string> add = {
      "{what: 'the masters page', wait: function (d, w) { return w.location.pathname === '/rud-ev/m/default' && "
      "d.title === 'Masters \\u2013 Retail Banking' && d.querySelectorAll('#masters-links a').length === 6; }, "
      "act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); "
      "d.querySelector('#masters-links a[href=\"/rud-ev/m/lifecycle\"]').click(); }}",
      "{what: 'the life cycle page', wait: function (d, w) { return " + Listed("lifecycle") +
          " && d.title === 'Life Cycles \\u2013 Retail Banking' && !d.getElementById('lifecycle-new').hidden; }, "
          "act: function (d) { d.getElementById('lifecycle-new').click(); }}",
      "{what: 'the name asked for', wait: function (d) { return !d.getElementById('lifecycle-form').hidden; }, "
      "act: function (d, w) { " + Set("lifecycle-LifeCycleId", "BRLC") + " d.getElementById('lifecycle-save').click(); }}",
      "{what: 'the form', wait: function (d) { return d.getElementById('lifecycle-Name-error').textContent === "
      "'Enter a name.'; }, act: function (d, w) { " + Set("lifecycle-Name", "Browser life cycle") +
          Set("lifecycle-Seq", "1234") + Set("lifecycle-SubLC", "Stage one\\nStage two") +
          " d.getElementById('lifecycle-save').click(); }}",
      Saved("lifecycle", "Saved the life cycle \\u201cBrowser life cycle\\u201d.", Row("lifecycle", "Stage one, Stage two")),
  };
  // The position is typed as 1234 and listed as 1,234, so the check also covers the grouping of
  // thousands; the store must still hold the bare number.
  Append(add, Reloaded("lifecycle", Row("lifecycle", "Browser life cycle") + " && " + Row("lifecycle", "1,234")));
  // The lookup list of the later pages offers it at once.
  add.push_back("{what: 'the lookup list', wait: function (d, w) { if (!w.__lookup) { w.__lookup = 'asked'; "
                "w.RudEv.post('dataprovider/getdatalifecycle').then(function (r) { w.__lookup = JSON.stringify(r); }); } "
                "return w.__lookup.indexOf('Browser life cycle') >= 0; }}");
  // The run begins on the masters' page and ends on the life cycle page. The lookup step comes
  // after the reload because its answer is kept on the window, which a reload throws away.
  ASSERT_EQ(Run("/rud-ev/m/default", add), "");
  auto stored = Stored("MasterLifeCycle", "BRLC");
  // A fatal check, since the lines below read the first row and there would be none to read.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Name"), "Browser life cycle");
  EXPECT_EQ(stored[0].GetInt("Seq"), 1234);
  // The sub life cycles are compared as JSON text, so their order counts as well as their codes:
  // the first line of the field becomes BRLC.1 and the second BRLC.2.
  EXPECT_EQ(toolkit::Jsonify(stored[0].Get("sublc")),
            R"([{"Id":"BRLC.1","Name":"Stage one"},{"Id":"BRLC.2","Name":"Stage two"}])");

  // Edit: renamed, the first sub life cycle dropped and a third added.
  std::vector<std::string> edit =
      Edit("lifecycle", "BRLC", "d.getElementById('lifecycle-Name').value === 'Browser life cycle' && "
           "d.getElementById('lifecycle-SubLC').value === 'Stage one\\nStage two'",
           Set("lifecycle-Name", "Renamed life cycle") + Set("lifecycle-SubLC", "Stage two\\nStage three"));
  // The list must already show the new sub life cycles before the reload, drawn by the page itself
  // after the save.
  Append(edit, {
      Saved("lifecycle", "Saved the life cycle \\u201cRenamed life cycle\\u201d.", Row("lifecycle", "Stage two, Stage three")),
  });
  // The old sub life cycle is looked for as well as the new name, so a save that merely added to
  // the stored list would fail here.
  Append(edit, Reloaded("lifecycle", Row("lifecycle", "Renamed life cycle") + " && !" + Row("lifecycle", "Stage one")));
  ASSERT_EQ(Run("/rud-ev/m/lifecycle", edit), "");
  stored = Stored("MasterLifeCycle", "BRLC");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Name"), "Renamed life cycle");
  // A sub life cycle keeps its code when the lines move: "Stage two" is now the first line and is
  // still BRLC.2, while the new "Stage three" gets BRLC.3. The freed BRLC.1 isn't given out again,
  // so a record that refers to it can't come to mean another stage.
  EXPECT_EQ(toolkit::Jsonify(stored[0].Get("sublc")),
            R"([{"Id":"BRLC.2","Name":"Stage two"},{"Id":"BRLC.3","Name":"Stage three"}])");

  // Remove.
  std::vector<std::string> remove =
      Removed("lifecycle", "BRLC", "Remove the life cycle \\u201cRenamed life cycle\\u201d?",
              "Removed the life cycle \\u201cRenamed life cycle\\u201d.", Row("lifecycle", "Renamed life cycle"));
  // The removal is looked at once more after a reload, so a row that was merely taken off the
  // screen would show up again.
  Append(remove, Reloaded("lifecycle", "!" + Row("lifecycle", "Renamed life cycle")));
  ASSERT_EQ(Run("/rud-ev/m/lifecycle", remove), "");
  EXPECT_TRUE(Stored("MasterLifeCycle", "BRLC").empty());
}

// Business drivers go through the same add, edit and remove as life cycles, with one refused save
// on the way. The hint on the page is awaited before the form is opened.
TEST_F(MastersPageTest, ABusinessDriverIsAddedEditedAndRemovedAndThePageSaysWhereTheOtherPagesTakeDrivers) {
  // The position 1.5 is refused at its own field and then replaced by 7. The code and the name
  // aren't typed again, so the form must still hold them after the refusal. The type is first
  // given in the second attempt.
  std::vector<std::string> add = {
      "{what: 'the business driver page', wait: function (d, w) { return " + Listed("driver") +
          " && d.title === 'Business Drivers \\u2013 Retail Banking' && !d.getElementById('driver-new').hidden && "
          "d.getElementById('driver-hint').textContent.indexOf('not from this list') >= 0; }, "
          "act: function (d) { d.getElementById('driver-new').click(); }}",
      "{what: 'the form', wait: function (d) { return !d.getElementById('driver-form').hidden; }, act: function (d, w) { " +
          Set("driver-BusinessDriverId", "BRBD") + Set("driver-Name", "Browser driver") + Set("driver-Seq", "1.5") +
          " d.getElementById('driver-save').click(); }}",
      "{what: 'the position refused at its field', wait: function (d) { return "
      "d.getElementById('driver-Seq-error').textContent === 'Enter a whole number.'; }, act: function (d, w) { " +
          Set("driver-Seq", "7") + Set("driver-Type", "Core") + " d.getElementById('driver-save').click(); }}",
      Saved("driver", "Saved the business driver \\u201cBrowser driver\\u201d.", Row("driver", "Browser driver")),
  };
  // The type is checked in the list after the reload along with the name, since the Saved step
  // looked for the name alone.
  Append(add, Reloaded("driver", Row("driver", "Browser driver") + " && " + Row("driver", "Core")));
  ASSERT_EQ(Run("/rud-ev/m/businessdriver", add), "");
  auto stored = Stored("MasterBusinessDriver", "BRBD");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Name"), "Browser driver");
  // A stored 7 shows that the later value was taken and that nothing of the refused 1.5 remained,
  // either rounded or cut to 1.
  EXPECT_EQ(stored[0].GetInt("Seq"), 7);
  EXPECT_EQ(stored[0].GetString("Type"), "Core");

  // The code isn't touched by the edit, so the record is found again under BRBD, by the row's key
  // on the page and by Stored afterwards.
  std::vector<std::string> edit = Edit("driver", "BRBD", "d.getElementById('driver-Name').value === 'Browser driver'",
                                       Set("driver-Name", "Renamed driver") + Set("driver-Type", "Support"));
  edit.push_back(Saved("driver", "Saved the business driver \\u201cRenamed driver\\u201d.", Row("driver", "Renamed driver")));
  Append(edit, Reloaded("driver", Row("driver", "Renamed driver") + " && " + Row("driver", "Support")));
  ASSERT_EQ(Run("/rud-ev/m/businessdriver", edit), "");
  stored = Stored("MasterBusinessDriver", "BRBD");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Name"), "Renamed driver");
  EXPECT_EQ(stored[0].GetString("Type"), "Support");

  std::vector<std::string> remove =
      Removed("driver", "BRBD", "Remove the business driver \\u201cRenamed driver\\u201d?",
              "Removed the business driver \\u201cRenamed driver\\u201d.", Row("driver", "Renamed driver"));
  Append(remove, Reloaded("driver", "!" + Row("driver", "Renamed driver")));
  ASSERT_EQ(Run("/rud-ev/m/businessdriver", remove), "");
  EXPECT_TRUE(Stored("MasterBusinessDriver", "BRBD").empty());
}

// A category's code isn't typed in; it is given at the save. The test therefore finds the record
// by its name first, takes the code from it and uses that code for the row's key and the later
// reads. The key metric is put in and taken out directly in the store.
TEST_F(MastersPageTest, AScorecardCategoryIsAddedChangedAndRemovedOnceItHoldsNoKeyMetric) {
  std::vector<std::string> add = {
      "{what: 'the masters page', wait: function (d, w) { return w.location.pathname === '/rud-ev/m/default' && "
      "!!d.querySelector('#masters-links a[href=\"/rud-ev/m/scorecard\"]'); }, act: function (d) { "
      "d.documentElement.setAttribute('data-left', '1'); d.querySelector('#masters-links a[href=\"/rud-ev/m/scorecard\"]').click(); }}",
      "{what: 'the scorecard category page', wait: function (d) { return " + Listed("category") +
          " && d.title === 'Scorecard Categories \\u2013 Retail Banking' && !d.getElementById('category-new').hidden; }, "
          "act: function (d) { d.getElementById('category-new').click(); }}",
      "{what: 'the name asked for', wait: function (d) { return !d.getElementById('category-form').hidden; }, "
      "act: function (d) { d.getElementById('category-save').click(); }}",
      "{what: 'the form', wait: function (d) { return d.getElementById('category-Name-error').textContent === 'Enter a name.'; }, "
      "act: function (d, w) { " + Set("category-Name", "Browser category") + Set("category-Seq", "3") +
          Set("category-Description", "Made in the browser") + " d.getElementById('category-save').click(); }}",
      Saved("category", "Saved the scorecard category \\u201cBrowser category\\u201d.", Row("category", "Made in the browser")),
  };
  Append(add, Reloaded("category", Row("category", "Browser category")));
  ASSERT_EQ(Run("/rud-ev/m/default", add), "");
  // Read by name because the code isn't known yet. The name must be unique in the table for the
  // single row expected below.
  auto [stored, err] = appshared::ReadAll(StartSite().app, "BusinessDriverL1", {dalven::Eq("name", "Browser category")});
  ASSERT_FALSE(err);
  ASSERT_EQ(stored.size(), 1u);
  const std::string code = stored[0].GetString("idx");
  // The code is "SC" followed by the record's number: a category stored with _id 12 would have to
  // carry SC12.
  EXPECT_EQ(code, "SC" + std::to_string(stored[0].GetInt("_id")));
  EXPECT_EQ(stored[0].GetInt("seq"), 3);

  // A key metric in the category: its removal is refused at the list, and the category stays.
  {
    // The update names the list of key metrics and nothing else; the test relies on the name and
    // the code staying as they were, since the edit below looks for both. The block closes the
    // query before the browser starts.
    auto q = StartSite().app->NewQuery()->From("BusinessDriverL1")->Where(dalven::Eq("_id", stored[0].Get("_id")))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", toolkit::Value(M{{"businessmetric", toolkit::Value(toolkit::List{toolkit::Value(M{{"id", "BRM1"}})})}})}}));
    q->Close();
  }
  const std::string remove = "d.querySelector('#category-rows tr[data-key=\"" + code + "\"] .category-remove')";
  // The category is renamed while it holds the key metric, so this run also tests that saving the
  // form leaves the metric in place.
  std::vector<std::string> refused =
      Edit("category", code, "d.getElementById('category-Name').value === 'Browser category'", Set("category-Name", "Renamed category"));
  // The removal is asked for and confirmed within one act, so the row's button has to open the
  // question at once, without waiting for the server. The refusal must give the new name and a
  // count of 1, the single metric put in above, and the row must still be listed.
  Append(refused, {
      Saved("category", "Saved the scorecard category \\u201cRenamed category\\u201d.", Row("category", "Renamed category")),
      "{what: 'the removal asked', wait: function (d) { return " + Listed("category") + " && " + remove + "; }, act: function (d) { " +
          remove + ".click(); d.getElementById('category-confirm-yes').click(); }}",
      "{what: 'the removal refused', wait: function (d) { var s = d.getElementById('category-status'); return !s.hidden && "
      "s.className.indexOf('error') >= 0 && s.textContent === 'The category \\u201cRenamed category\\u201d holds 1 key metric: "
      "remove them on the scorecard first. Nothing was removed.' && " + Row("category", "Renamed category") + "; }}",
  });
  ASSERT_EQ(Run("/rud-ev/m/scorecard", refused), "");
  // Read by the code this time: finding the record shows that the renaming didn't change its code.
  auto [kept, kerr] = appshared::ReadAll(StartSite().app, "BusinessDriverL1", {dalven::Eq("idx", code)});
  ASSERT_FALSE(kerr);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].GetString("name"), "Renamed category");
  // The metric has outlived both the renaming and the refused removal.
  EXPECT_EQ(kept[0].Get("businessmetric").Items().size(), 1u);

  {
    // Emptying the list lifts the reason for the refusal, so the same removal can now go through.
    auto q = StartSite().app->NewQuery()->From("BusinessDriverL1")->Where(dalven::Eq("idx", code))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", toolkit::Value(M{{"businessmetric", toolkit::Value(toolkit::List{})}})}}));
    q->Close();
  }
  std::vector<std::string> gone = Removed("category", code, "Remove the scorecard category \\u201cRenamed category\\u201d?",
                                          "Removed the scorecard category \\u201cRenamed category\\u201d.",
                                          Row("category", "Renamed category"));
  ASSERT_EQ(Run("/rud-ev/m/scorecard", gone), "");
  auto [none, nerr] = appshared::ReadAll(StartSite().app, "BusinessDriverL1", {dalven::Eq("idx", code)});
  ASSERT_FALSE(nerr);
  EXPECT_TRUE(none.empty());
}

// Writes a document straight into the store, past the pages and their checks, to set up what a
// test needs. A failed ASSERT returns from this helper and marks the test as failed, but the
// calling test carries on with its next line.
void InsertInto(const std::string& table, const M& doc) {
  auto q = StartSite().app->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", toolkit::Value(doc)}}));
  q->Close();
}

// Deletes whatever matches the filter. The status bounds test calls it before its record need
// exist, so a delete that finds nothing must not count as an error.
void RemoveFrom(const std::string& table, const dalven::Filters& where) {
  auto q = StartSite().app->NewQuery()->From(table)->Where(where)->Delete();
  ASSERT_FALSE(q->Exec(M()));
  q->Close();
}

// A data route's answer, asked from the page, holding the text.
std::string Answered(const std::string& route, const std::string& text) {
  // The answer is kept on the window under the first part of the route: masterregion/getdata uses
  // w.__masterregion. The wait is tried again and again, so the slot is set to 'asked' before the
  // post goes out, and later tries look at it instead of posting anew. Two routes with the same
  // first part would share a slot on one page. The text is sought in the output of JSON.stringify,
  // so it must be written without spaces and in the answer's order of fields.
  const std::string slot = "w.__" + route.substr(0, route.find('/'));
  return "{what: 'the answer of " + route + "', wait: function (d, w) { if (!" + slot + ") { " + slot + " = 'asked'; "
         "w.RudEv.post('" + route + "').then(function (r) { " + slot + " = JSON.stringify(r); }); } "
         "return " + slot + ".indexOf('" + text + "') >= 0; }}";
}

// The code is typed in small letters and kept in capitals: "sg" is refused as the SG of Singapore,
// and "th" is stored as TH. Singapore has to be in the site's data beforehand, as the first steps
// wait for it and the refusal names it.
TEST_F(MastersPageTest, ACountryIsAddedChangedListedForThePagesAndRemovedOnceNothingUsesIt) {
  std::vector<std::string> add = {
      "{what: 'the masters page', wait: function (d, w) { return w.location.pathname === '/rud-ev/m/default' && "
      "!!d.querySelector('#masters-links a[href=\"/rud-ev/m/region\"]'); }, act: function (d) { "
      "d.documentElement.setAttribute('data-left', '1'); d.querySelector('#masters-links a[href=\"/rud-ev/m/region\"]').click(); }}",
      "{what: 'the country page with the seeded countries', wait: function (d) { return " + Listed("country") +
          " && d.title === 'Countries and Regions \\u2013 Retail Banking' && !d.getElementById('country-new').hidden && " +
          Row("country", "Singapore") + "; }, act: function (d) { d.getElementById('country-new').click(); }}",
      "{what: 'the name asked for', wait: function (d) { return !d.getElementById('country-form').hidden; }, "
      "act: function (d) { d.getElementById('country-save').click(); }}",
      "{what: 'the form', wait: function (d) { return d.getElementById('country-Country-error').textContent === "
      "'Enter the country\\'s name.'; }, act: function (d, w) { " + Set("country-Country", "Thailand") +
          Set("country-CountryCode", "sg") + Set("country-Region", "ASEAN") + Set("country-Major_Region", "ASIA") +
          Set("country-Latitude", "15.87") + Set("country-Longitude", "100.99") + " d.getElementById('country-save').click(); }}",
      "{what: 'the taken code refused at its field', wait: function (d) { return "
      "d.getElementById('country-CountryCode-error').textContent === 'The country code \\u201cSG\\u201d is already given "
      "to \\u201cSingapore\\u201d: nothing was saved.' && !d.getElementById('country-form').hidden; }, act: function (d, w) { " +
          Set("country-CountryCode", "th") + " d.getElementById('country-save').click(); }}",
      Saved("country", "Saved the country \\u201cThailand\\u201d.", Row("country", "Thailand")),
  };
  // Latitude and longitude are looked for as well, so the list must show both with their decimals
  // as they were typed.
  Append(add, Reloaded("country", Row("country", "Thailand") + " && " + Row("country", "15.87") + " && " +
                                      Row("country", "100.99")));
  // The lists the uploads, filters and maps read answer it.
  add.push_back(Answered("masterregion/getdata", "\"Country\":\"Thailand\""));
  // This list gives the country's name as its _id and the code beside it, unlike the region list
  // above, which is searched for its Country field.
  add.push_back(Answered("mastercountry/getdata", "{\"_id\":\"Thailand\",\"code\":\"TH\"}"));
  ASSERT_EQ(Run("/rud-ev/m/default", add), "");
  auto [stored, err] = appshared::ReadAll(StartSite().app, "Region", {dalven::Eq("CountryCode", "TH")});
  ASSERT_FALSE(err);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Country"), "Thailand");
  EXPECT_EQ(stored[0].GetString("Region"), "ASEAN");
  EXPECT_DOUBLE_EQ(stored[0].GetFloat64("Longitude"), 100.99);
  // The box for a column of its own was never ticked while adding, and this must be stored as
  // false; the edit below then turns it on.
  EXPECT_FALSE(stored[0].Get("IsTop").Bool());

  // Changed: its region and its own column in the region's view.
  std::vector<std::string> edit =
      Edit("country", "TH", "d.getElementById('country-Region').value === 'ASEAN' && !d.getElementById('country-IsTop').checked",
           Set("country-Region", "Indochina") + " d.getElementById('country-IsTop').checked = true;");
  // The run ends here without a reload; the read of the store that follows shows that the change
  // was kept.
  edit.push_back(Saved("country", "Saved the country \\u201cThailand\\u201d.", Row("country", "Indochina")));
  ASSERT_EQ(Run("/rud-ev/m/region", edit), "");
  auto [changed, cerr] = appshared::ReadAll(StartSite().app, "Region", {dalven::Eq("CountryCode", "TH")});
  ASSERT_FALSE(cerr);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].GetString("Region"), "Indochina");
  // Setting "checked" from a script fires no event, so the page has to read the box itself when it
  // saves.
  EXPECT_TRUE(changed[0].Get("IsTop").Bool());

  // A rollout wave of the country: its removal is refused at the list, and the country stays.
  InsertInto("MasterWave", M{{"_id", "BRWAVE"}, {"CountryCode", "TH"}, {"Country", "Thailand"}, {"Name", "Wave 1"}});
  const std::string remove = "d.querySelector('#country-rows tr[data-key=\"TH\"] .country-remove')";
  // The wave was inserted just above with the code TH, and the refusal has to count it as 1
  // rollout wave. As with the category, the question is confirmed in the same act that opens it.
  std::vector<std::string> refused = {
      "{what: 'the removal asked', wait: function (d) { return " + Listed("country") + " && " + remove +
          "; }, act: function (d) { " + remove + ".click(); d.getElementById('country-confirm-yes').click(); }}",
      "{what: 'the removal refused', wait: function (d) { var s = d.getElementById('country-status'); return !s.hidden && "
      "s.className.indexOf('error') >= 0 && s.textContent === '\\u201cThailand\\u201d (TH) is used by 1 rollout wave: "
      "nothing was removed.' && " + Row("country", "Thailand") + "; }}",
  };
  ASSERT_EQ(Run("/rud-ev/m/region", refused), "");
  auto [kept, kerr] = appshared::ReadAll(StartSite().app, "Region", {dalven::Eq("CountryCode", "TH")});
  ASSERT_FALSE(kerr);
  EXPECT_EQ(kept.size(), 1u);

  // With the wave gone nothing refers to the country any more, and the removal that was refused a
  // moment ago must now succeed.
  RemoveFrom("MasterWave", {dalven::Eq("_id", "BRWAVE")});
  std::vector<std::string> gone = Removed("country", "TH", "Remove the country \\u201cThailand\\u201d?",
                                          "Removed the country \\u201cThailand\\u201d.", Row("country", "Thailand"));
  // Singapore is looked for too: the country must be missing from a list that is otherwise there,
  // and not from an empty one.
  Append(gone, Reloaded("country", "!" + Row("country", "Thailand") + " && " + Row("country", "Singapore")));
  ASSERT_EQ(Run("/rud-ev/m/region", gone), "");
  auto [none, nerr] = appshared::ReadAll(StartSite().app, "Region", {dalven::Eq("CountryCode", "TH")});
  ASSERT_FALSE(nerr);
  EXPECT_TRUE(none.empty());
}

// The segment's id is given by the save, so it is read from the store after the first run and used
// from then on as the row's key, in the tracker row and in the reads.
TEST_F(MastersPageTest, ATrackerSegmentIsAddedRenamedAndRemovedOnceNoTrackerRowNamesIt) {
  std::vector<std::string> add = {
      "{what: 'the masters page', wait: function (d, w) { return w.location.pathname === '/rud-ev/m/default' && "
      "!!d.querySelector('#masters-links a[href=\"/rud-ev/m/segment\"]'); }, act: function (d) { "
      "d.documentElement.setAttribute('data-left', '1'); d.querySelector('#masters-links a[href=\"/rud-ev/m/segment\"]').click(); }}",
      "{what: 'the segment page', wait: function (d) { return " + Listed("segment") +
          " && d.title === 'Tracker Segments \\u2013 Retail Banking' && !d.getElementById('segment-new').hidden; }, "
          "act: function (d) { d.getElementById('segment-new').click(); }}",
      "{what: 'the name asked for', wait: function (d) { return !d.getElementById('segment-form').hidden; }, "
      "act: function (d) { d.getElementById('segment-save').click(); }}",
      "{what: 'the form', wait: function (d) { return d.getElementById('segment-Name-error').textContent === 'Enter a name.'; }, "
      "act: function (d, w) { " + Set("segment-Name", "Browser segment") + Set("segment-Color", "#336699") +
          " d.getElementById('segment-save').click(); }}",
      Saved("segment", "Saved the segment \\u201cBrowser segment\\u201d.", Row("segment", "#336699")),
  };
  Append(add, Reloaded("segment", Row("segment", "Browser segment")));
  ASSERT_EQ(Run("/rud-ev/m/default", add), "");
  auto [stored, err] = appshared::ReadAll(StartSite().app, "MasterSegment", {dalven::Eq("name", "Browser segment")});
  ASSERT_FALSE(err);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("color"), "#336699");
  // The _id and not the name ties the steps together, since the name changes in the next run.
  const std::string id = stored[0].GetString("_id");

  // One run does both the renaming and the refused removal, so its steps are collected first and
  // played together further down.
  std::vector<std::string> edit = Edit("segment", id, "d.getElementById('segment-Name').value === 'Browser segment'",
                                       Set("segment-Name", "Renamed segment"));
  edit.push_back(Saved("segment", "Saved the segment \\u201cRenamed segment\\u201d.", Row("segment", "Renamed segment")));
  // A row of the execution tracker under the segment: its removal is refused.
  const std::string remove = "d.querySelector('#segment-rows tr[data-key=\"" + id + "\"] .segment-remove')";
  // The wait asks for the new name in the list, so the removal is tried after the renaming has
  // been shown, and the refusal can be expected to use that name.
  edit.push_back("{what: 'the removal asked', wait: function (d) { return " + Listed("segment") + " && " + remove +
                 " && " + Row("segment", "Renamed segment") + "; }, act: function (d) { " + remove +
                 ".click(); d.getElementById('segment-confirm-yes').click(); }}");
  edit.push_back("{what: 'the removal refused', wait: function (d) { var s = d.getElementById('segment-status'); return "
                 "!s.hidden && s.className.indexOf('error') >= 0 && s.textContent === 'The segment \\u201cRenamed "
                 "segment\\u201d is named by 1 tracker row of the execution tracker: nothing was removed.'; }}");
  // Inserted before the run starts, so the tracker row already names the segment while it is
  // renamed: a tracker row stops the removal but not the change of name.
  InsertInto("Trackers", M{{"_id", "BRTRACK"}, {"segmentid", toolkit::Value(id)}, {"deliverable", "Cards"}});
  ASSERT_EQ(Run("/rud-ev/m/segment", edit), "");
  auto [kept, kerr] = appshared::ReadAll(StartSite().app, "MasterSegment", {dalven::Eq("_id", id)});
  ASSERT_FALSE(kerr);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].GetString("name"), "Renamed segment");

  // The tracker row is taken away first; while it stands, the removal below would be refused
  // again.
  RemoveFrom("Trackers", {dalven::Eq("_id", "BRTRACK")});
  std::vector<std::string> gone = Removed("segment", id, "Remove the segment \\u201cRenamed segment\\u201d?",
                                          "Removed the segment \\u201cRenamed segment\\u201d.", Row("segment", "Renamed segment"));
  ASSERT_EQ(Run("/rud-ev/m/segment", gone), "");
  auto [none, nerr] = appshared::ReadAll(StartSite().app, "MasterSegment", {dalven::Eq("_id", id)});
  ASSERT_FALSE(nerr);
  EXPECT_TRUE(none.empty());
}

// The metric is inserted straight into the store, in a category of its own and without bounds, as
// this page has no button for a new one. Values are typed in per cent and stored as fractions. The
// lower amber bound of 10 lies above the upper bound of 5 and is refused; -5 then makes a valid
// band.
TEST_F(MastersPageTest, AKeyMetricsStatusBoundsAreSetInPerCentAndRemoved) {
  // Clears a category 41 that an earlier run on the same store may have left by stopping before
  // the last line, so that the insert and the single row expected later hold.
  RemoveFrom("BusinessDriverL1", {dalven::Eq("_id", 41)});
  InsertInto("BusinessDriverL1",
             M{{"_id", 41}, {"idx", "SC41"}, {"name", "Bounds category"}, {"seq", int64_t{41}},
               {"businessmetric", toolkit::Value(toolkit::List{toolkit::Value(M{{"id", "BM41"}, {"DataPoint", "Browser deposits"},
                                                                                {"type", "period"}, {"valuetype", int64_t{1}}})})}});
  // The row's key is the category's _id, a slash and the metric's id, because the metric is an
  // entry in the category's list and not a record of its own.
  const std::string edit = "d.querySelector('#bounds-rows tr[data-key=\"41/BM41\"] .bounds-edit')";
  const std::string remove = "d.querySelector('#bounds-rows tr[data-key=\"41/BM41\"] .bounds-remove')";
  // The remove button is in the row from the start but hidden while the metric has no bounds. The
  // button's "hidden" is read after the edit button of the same row has been found, so a missing
  // row makes the wait false before it can fail on null.
  std::vector<std::string> steps = {
      "{what: 'the masters page', wait: function (d, w) { return w.location.pathname === '/rud-ev/m/default' && "
      "!!d.querySelector('#masters-links a[href=\"/rud-ev/m/statusbounds\"]'); }, act: function (d) { "
      "d.documentElement.setAttribute('data-left', '1'); d.querySelector('#masters-links a[href=\"/rud-ev/m/statusbounds\"]').click(); }}",
      "{what: 'the metric without bounds', wait: function (d) { return " + Listed("bounds") +
          " && d.title === 'Status Bounds \\u2013 Retail Banking' && d.getElementById('bounds-new').hidden && " + edit +
          " && " + remove + ".hidden && " + Row("bounds", "Browser deposits (BM41)") + "; }, act: function (d) { " + edit + ".click(); }}",
      "{what: 'the form in per cent', wait: function (d) { return !d.getElementById('bounds-form').hidden && "
      "d.getElementById('bounds-scale').textContent.indexOf('in per cent') >= 0 && d.getElementById('bounds-Green').value === '0'; }, "
      "act: function (d, w) { " + Set("bounds-Green", "5") + Set("bounds-Red", "-20") + Set("bounds-AmberLow", "10") +
          Set("bounds-AmberHigh", "5") + " d.getElementById('bounds-save').click(); }}",
      "{what: 'the band refused at its field', wait: function (d) { return d.getElementById('bounds-AmberLow-error').textContent === "
      "'The amber band\\'s lower bound lies above its upper bound: nothing was saved.'; }, act: function (d, w) { " +
          Set("bounds-AmberLow", "-5") + " d.getElementById('bounds-save').click(); }}",
      Saved("bounds", "Saved the status bounds \\u201cBrowser deposits\\u201d.", Row("bounds", "-20 %")),
  };
  // Once bounds are stored the remove button must show. Row is asked first here as well, so the
  // button is looked at when the list already holds a row with the bounds.
  Append(steps, Reloaded("bounds", Row("bounds", "-20 %") + " && " + Row("bounds", "-5 %") + " && !" + remove + ".hidden"));
  ASSERT_EQ(Run("/rud-ev/m/default", steps), "");
  auto [stored, err] = appshared::ReadAll(StartSite().app, "BusinessDriverL1", {dalven::Eq("_id", 41)});
  ASSERT_FALSE(err);
  ASSERT_EQ(stored.size(), 1u);
  const M cond = stored[0].Get("businessmetric").Items()[0].AsM().Get("cond").AsM();
  // Per cent becomes a fraction: 5 is stored as 0.05 and -20 as -0.2. In the amber band the lower
  // bound of -5 is kept under Amber.lte and the upper bound of 5 under Amber.gte, which is easy to
  // get the wrong way round when changing either side.
  EXPECT_DOUBLE_EQ(cond.GetFloat64("Green.gte"), 0.05);
  EXPECT_DOUBLE_EQ(cond.GetFloat64("Red.gt"), -0.2);
  EXPECT_DOUBLE_EQ(cond.GetFloat64("Amber.lte"), -0.05);
  EXPECT_DOUBLE_EQ(cond.GetFloat64("Amber.gte"), 0.05);

  // The metric's row stays in the list after this removal; what has to disappear from it is the
  // bound, so "-20 %" is the text to be gone and not the metric's name.
  std::vector<std::string> gone = Removed("bounds", "41/BM41", "Remove the status bounds \\u201cBrowser deposits\\u201d?",
                                          "Removed the status bounds \\u201cBrowser deposits\\u201d.", Row("bounds", "-20 %"));
  ASSERT_EQ(Run("/rud-ev/m/statusbounds", gone), "");
  auto [after, aerr] = appshared::ReadAll(StartSite().app, "BusinessDriverL1", {dalven::Eq("_id", 41)});
  ASSERT_FALSE(aerr);
  ASSERT_EQ(after.size(), 1u);
  // The category and its metric are read again and must still be there; the bound alone is missing
  // from the metric.
  EXPECT_FALSE(after[0].Get("businessmetric").Items()[0].AsM().Get("cond").AsM().Find("Green.gte"));
  // The site is shared by the tests, so the inserted category is taken out again and the scorecard
  // lists are left without it.
  RemoveFrom("BusinessDriverL1", {dalven::Eq("_id", 41)});
}

}  // namespace
}  // namespace rudev_site::masters_pages
