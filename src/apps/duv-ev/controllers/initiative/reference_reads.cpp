// The editor's reference lists, the people already named as managers or executives, and the in-scope
// entries of a hosted application. Reads only; a page key that does not open names collections of no
// application, which hold nothing.
#include <algorithm>
#include <cstdio>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace initiative_reference {

struct KeyRequest {
  std::string Key;
};
PXQ_RECORD(controllers, KeyRequest, (Key))

namespace {

// Wraps an error text in a toolkit::Result. GetReference and GetExistingPMAE answer through this
// and RefOk, which matches the GateAnswer::Result they pass to LoadBase; GetInscopeEachPortal uses
// the other answer form throughout.
toolkit::Value RefNok(const std::string& text) {
  toolkit::Result res;
  res.SetErrorTxt(text);
  return toolkit::Value(res);
}

toolkit::Value RefOk(const toolkit::Value& data) {
  toolkit::Result res;
  res.SetData(data);
  return toolkit::Value(res);
}

// The distinct non-empty ids of one list field over the initiative records, as the store groups them; with
// a sub-key, the distinct texts of that key of the list's entries (the types of the milestones).
std::pair<toolkit::List, toolkit::Error> DistinctIds(const dalven::ConnectionPtr& conn, const std::string& table,
                                                     const std::string& field, const std::string& subKey = "") {
  // For "Milestones" with "Type" this is "$Milestones.Type", while the unwinding below still runs
  // over "$Milestones"; without a sub-key both are the same path and the entries themselves are
  // grouped.
  const std::string grouped = subKey.empty() ? "$" + field : "$" + field + "." + subKey;
  // $unwind makes one row of each list entry, and $group then folds equal values into one row that
  // holds the value in _id. Without the first stage whole lists would be compared instead of their
  // entries.
  toolkit::List stages{toolkit::Value(toolkit::M{{"$unwind", "$" + field}}),
                       toolkit::Value(toolkit::M{{"$group", toolkit::Value(toolkit::M{{"_id", grouped}})}})};
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(stages)));
  if (err) return {{}, err};
  toolkit::List ids;
  for (const auto& r : rows) {
    // Entries that lack the value group under a null _id, which this test drops along with empty
    // texts. Callers can therefore use Str() on what they get without testing it again.
    const toolkit::Value* id = r.Find("_id");
    if (id && id->IsString() && !id->Str().empty()) ids.push_back(*id);
  }
  return {ids, {}};
}

// The users of the ids with only their login id and full name, by full name.
std::pair<std::vector<toolkit::M>, toolkit::Error> PeopleOf(const dalven::ConnectionPtr& acl, const toolkit::List& ids) {
  toolkit::M key{{"loginid", "$loginid"}, {"fullname", "$fullname"}};
  // The ids are matched first, then grouped by the pair of login id and name, so repeated user
  // records with the same pair become one person; the same login id under two names stays as two.
  // Ids without a user record simply drop out, and an empty id list matches nobody.
  toolkit::List stages{
      toolkit::Value(toolkit::M{{"$match", toolkit::Value(toolkit::M{{"loginid", toolkit::Value(toolkit::M{{"$in", toolkit::Value(ids)}})}})}}),
      toolkit::Value(toolkit::M{{"$group", toolkit::Value(toolkit::M{{"_id", toolkit::Value(key)}})}}),
      toolkit::Value(toolkit::M{{"$unwind", "$_id"}}),
      toolkit::Value(toolkit::M{{"$project", toolkit::Value(toolkit::M{{"loginid", "$_id.loginid"}, {"fullname", "$_id.fullname"}})}}),
      toolkit::Value(toolkit::M{{"$sort", toolkit::Value(toolkit::M{{"fullname", int64_t{1}}})}})};
  auto [rows, err] = FetchAll(acl->NewQuery()->From("acl_users")->Command("pipe", toolkit::Value(stages)));
  if (err) return {{}, err};
  // Only the two fields leave the server, whatever the store adds.
  std::vector<toolkit::M> people;
  for (const auto& r : rows) {
    toolkit::M p{{"loginid", r.GetString("loginid")}, {"fullname", r.GetString("fullname")}};
    // The pair is repeated under _id, as the grouping stage shapes it, but rebuilt from the two
    // fields so that nothing else can come along.
    p.Set("_id", toolkit::Value(toolkit::M{{"loginid", r.GetString("loginid")}, {"fullname", r.GetString("fullname")}}));
    people.push_back(std::move(p));
  }
  // Orders by the same field as the $sort stage, now by the string comparison of C++; being
  // stable, it leaves people with equal names in the order the store gave.
  std::stable_sort(people.begin(), people.end(),
                   [](const toolkit::M& a, const toolkit::M& b) { return a.GetString("fullname") < b.GetString("fullname"); });
  return {people, {}};
}

// The options {Text, Value} of one summary-field setting of the application's stored settings, in their
// order; none when the setting is absent or has no list.
toolkit::List SettingOptions(const toolkit::Value& settings, const std::string& id) {
  toolkit::List out;
  if (!settings.IsList()) return out;
  for (const auto& s : settings.Items()) {
    // The first setting with the wanted id decides: both ways out below end the search, so a later
    // setting with the same id is not looked at, even when the first has no list.
    if (!s.IsMap() || s.AsM().GetString("_id") != id) continue;
    const toolkit::Value* options = s.AsM().Find("list");
    if (!options || !options->IsList()) return out;
    for (const auto& o : options->Items()) {
      if (!o.IsMap()) continue;
      // Either half may stand in for the other: an entry with only the text "Done" becomes Text
      // "Done" and Value "Done". An entry with neither is skipped, since it would show and store
      // nothing.
      const std::string value = o.AsM().GetString("value"), text = o.AsM().GetString("text");
      if (value.empty() && text.empty()) continue;
      out.push_back(toolkit::Value(toolkit::M{{"Text", text.empty() ? value : text}, {"Value", value.empty() ? text : value}}));
    }
    return out;
  }
  return out;
}

}  // namespace
}  // namespace initiative_reference

toolkit::Value InitiativeController::GetReference(wefta::WebContext& k) {
  using namespace initiative_reference;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    KeyRequest req;
    if (auto err = k.GetPayload(&req)) return RefNok(err.Text());
    // The key is kept because the collection names and the two application lookups below all start
    // from it. An absent key becomes an empty text.
    const std::string key = Base->PageKey(k).value_or("");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return RefNok(cerr.Text());
    ConnectionCloser closer(conn);
    std::vector<RegionModel> regions;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->AppTableName(key, "Region")), &regions)) return RefNok(err.Text());
    std::vector<std::string> regionList, countryList;
    for (const auto& r : regions) {
      // Regions are listed once, in the order first met, while countries are all kept and then
      // sorted. Two records of region "A" with countries "Y" and "X" give the region list A and
      // the country list X, Y; a country on two records appears twice.
      if (std::find(regionList.begin(), regionList.end(), r.Major_Region) == regionList.end())
        regionList.push_back(r.Major_Region);
      countryList.push_back(r.Country);
    }
    std::sort(countryList.begin(), countryList.end());
    std::vector<BusinessDriverL1Model> categories;
    // The current year takes part in choosing this collection, so the same request can read a
    // different one after the turn of the year.
    auto cq = conn->NewQuery()->From(Base->SCTableName(Now().Year(), key, "BusinessDriverL1"));
    // Only these two fields are asked for; other members of the model are not filled from the
    // store by this read.
    cq->Select(std::vector<std::string>{"idx", "name"});
    if (auto err = ReadAll(cq, &categories)) return RefNok(err.Text());
    std::vector<ApiLifeCycleModel> lifeCycles;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->AppTableName(key, "MasterLifeCycle")), &lifeCycles))
      return RefNok(err.Text());
    // Whether the application computes progress (a summary field of the value "calculated", as the save
    // reads it): the editor then shows progress as computed rather than as an input the save overwrites.
    bool calculated = false;
    {
      toolkit::ObjectId oid;
      // The opened key has to parse as an object id. If it does not, the lookup is skipped and the
      // flag stays false, without an error.
      if (toolkit::ObjectId::FromHex(Base->Open(key).first, &oid)) {
        // The dotted path matches when at least one of the summary fields has this value. Whether
        // a record comes back is all that matters, so _id is the only field requested.
        auto [apps, err] = ReadAll(conn, "ss_application",
                                   {dalven::Eq("_id", toolkit::Value(oid)), dalven::Eq("configsummaryfields.value", "calculated")},
                                   {}, {"_id"});
        if (err) return RefNok(err.Text());
        calculated = !apps.empty();
      }
    }
    // The lists the editor offers for a milestone's status (the status setting "CF19"), RAG ("CF7_11")
    // and type ("CF7_10", with the types the application's milestones already carry) and for a risk's
    // status ("CF33_7"): options {Text, Value}, the value being what is stored.
    toolkit::M choices{{"MilestoneStatus", toolkit::Value(toolkit::List{})}, {"MilestoneRAG", toolkit::Value(toolkit::List{})},
                       {"MilestoneType", toolkit::Value(toolkit::List{})}, {"RiskStatus", toolkit::Value(toolkit::List{})}};
    {
      toolkit::ObjectId oid;
      // All four lists were set up empty above, so the answer carries the same keys even when the
      // key does not open or the application is not found.
      if (toolkit::ObjectId::FromHex(Base->Open(key).first, &oid)) {
        auto [apps, err] = ReadAll(conn, "ss_application", {dalven::Eq("_id", toolkit::Value(oid))}, {},
                                   {"configsummaryfields"});
        if (err) return RefNok(err.Text());
        // Without an application record this is an empty Value, which SettingOptions turns into an
        // empty list; the test also keeps apps[0] from being read on an empty result.
        const toolkit::Value settings = apps.empty() ? toolkit::Value() : apps[0].Get("configsummaryfields");
        choices.Set("MilestoneStatus", toolkit::Value(SettingOptions(settings, "CF19")));
        choices.Set("MilestoneRAG", toolkit::Value(SettingOptions(settings, "CF7_11")));
        choices.Set("RiskStatus", toolkit::Value(SettingOptions(settings, "CF33_7")));
        // Taken as a copy that can still grow, because the types in use are appended before the
        // list is put into choices.
        toolkit::List types = SettingOptions(settings, "CF7_10");
        auto [used, uerr] = DistinctIds(conn, Base->AppTableName(key, "Initiative"), "Milestones", "Type");
        if (uerr) return RefNok(uerr.Text());
        std::vector<std::string> usedTypes;
        for (const auto& t : used) usedTypes.push_back(t.Str());
        // Grouping promises no order, so the used types are sorted to keep the appended part
        // steady from call to call. The configured options stay in front in their own order.
        std::sort(usedTypes.begin(), usedTypes.end());
        for (const auto& t : usedTypes) {
          // Compares with the stored value, not the shown text, and exactly, so a difference in
          // case makes another type. With "A" configured and "C", "A" and "B" in use, the list
          // ends as A, B, C. The used types are already distinct, so none is appended twice.
          const bool known = std::any_of(types.begin(), types.end(),
                                         [&](const toolkit::Value& o) { return o.AsM().GetString("Value") == t; });
          if (!known) types.push_back(toolkit::Value(toolkit::M{{"Text", t}, {"Value", t}}));
        }
        choices.Set("MilestoneType", toolkit::Value(types));
      }
    }
    // Reached only when each read above succeeded; a single failure returns its error text instead
    // of a partial set of lists.
    return RefOk(toolkit::Value(toolkit::M{{"RegionalData", toolkit::Value(regions)},
                                           {"RegionList", toolkit::Value(regionList)},
                                           {"CountryList", toolkit::Value(countryList)},
                                           {"SCCategoryList", toolkit::Value(categories)},
                                           {"LifeCycleList", toolkit::Value(lifeCycles)},
                                           {"ProgressCalculated", toolkit::Value(calculated)},
                                           {"Choices", toolkit::Value(choices)}}));
  });
}

toolkit::Value InitiativeController::GetExistingPMAE(wefta::WebContext& k) {
  using namespace initiative_reference;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    KeyRequest req;
    if (auto err = k.GetPayload(&req)) return RefNok(err.Text());
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(""), "Initiative");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return RefNok(cerr.Text());
    ConnectionCloser closer(conn);
    // The ids come from the initiative records on the first connection, the names from the user
    // records on this one. Each has its own closer, so a failure to open the second still leaves
    // the first one covered.
    auto [acl, aerr] = Base->PrepareConnectionAcl();
    if (aerr) return RefNok(aerr.Text());
    ConnectionCloser aclCloser(acl);
    toolkit::List answer;
    // Pairs each record field with the _id and title of its entry in the answer. The order here is
    // the order of the answer, and another role needs only another row.
    const std::pair<const char*, std::pair<const char*, const char*>> lists[] = {
        {"ProjectManagerID", {"PM", "Project Manager"}}, {"AccountableExecutiveID", {"AE", "Account Executive"}}};
    for (const auto& [field, names] : lists) {
      // Called without a sub-key, since these fields hold the ids directly as list entries.
      auto [ids, ierr] = DistinctIds(conn, table, field);
      if (ierr) return RefNok(ierr.Text());
      auto [people, perr] = PeopleOf(acl, ids);
      if (perr) return RefNok(perr.Text());
      // An entry is added even when nobody was found, with an empty user list, so a successful
      // answer has both roles. Someone named in both fields appears under each.
      answer.push_back(toolkit::Value(toolkit::M{{"_id", names.first}, {"title", names.second}, {"user", toolkit::Value(people)}}));
    }
    return RefOk(toolkit::Value(answer));
  });
}

toolkit::Value InitiativeController::GetInscopeEachPortal(wefta::WebContext& k) {
  using namespace initiative_reference;
  return AvoidPanic([&]() -> toolkit::Value {
    // Takes the default gate answer, and the errors below go through ErrorResultInfo to match; the
    // Result helpers above would give this handler a different shape.
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    KeyRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(""), "Inscope");
    // Printed to standard output before the connection is tried, so the name appears there even
    // when the read then fails.
    std::printf("%s<<\n", table.c_str());
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    std::vector<InscopeModel> rows;
    // No filter and no field selection: the whole collection of the application is read into
    // memory. An empty collection leaves rows empty and is answered as an empty list, not as an
    // error.
    if (auto err = ReadAll(conn->NewQuery()->From(table), &rows)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

}  // namespace duvev::controllers
