// The dashboard's initiative filter step and the initiative panel: the filtered initiatives as cards
// per life-cycle stage and scorecard category, with their counts, tasks, categories and owned ids.
#include "apps/duv-ev/controllers/dashboard/initiative_panel.h"

#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <stdexcept>
#include <utility>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/answer_json.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/payload.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A session text: empty when missing; a value of another kind ends the request (the guard).
std::string PanelSessionText(wefta::WebContext& k, const char* key) {
  Value v = k.Session(key);
  if (v.IsAbsent() || v.IsNil()) return std::string();
  if (!v.IsString()) throw std::runtime_error(std::string("interface conversion: session \"") + key + "\" is " +
                                              v.TypeName() + ", not string");
  return v.Str();
}

std::string PanelTrim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// A count map with every key of the payload's object at 0, in its order.
M PanelZeroCounts(const M& keys) {
  M out;
  if (keys.IsNil()) return out;
  for (const auto& e : keys.Entries()) out.Set(e.key, Value(int64_t{0}));
  return out;
}

// Counts, per key of a count map, the distinct initiative ids seen with it; keys not in the map are not
// counted. The texts counted must outlive the counter.
class PanelDistinctCounter {
 public:
  explicit PanelDistinctCounter(const M& counts) {
    for (const auto& e : counts.Entries()) seen_.emplace(e.key, std::unordered_set<std::string_view>());
  }
  void Count(std::string_view key, std::string_view id) {
    auto it = seen_.find(key);
    if (it != seen_.end()) it->second.insert(id);
  }
  // Writes the counts into the map (whose keys the counter was made from).
  void Into(M& counts) const {
    for (const auto& [key, ids] : seen_) counts.Set(std::string(key), Value(static_cast<int64_t>(ids.size())));
  }

 private:
  std::unordered_map<std::string_view, std::unordered_set<std::string_view>> seen_;
};

// The two keys the owned list and the first-call count read (and the record id).
struct PanelIdRow {
  toolkit::ObjectId Id;
  std::string InitiativeID;
  std::string BusinessImpact;
};
PXQ_RECORD(controllers, PanelIdRow,
           (Id, R"(bson:"_id")")(InitiativeID, R"(bson:"InitiativeID")")(BusinessImpact, R"(bson:"BusinessImpact")"))

// The "$and" of the list as a read's condition; an empty list reads every record (an empty "$and" would
// be refused by the store).
dalven::Filters PanelWhere(const dalven::Filters& list) {
  return dalven::WithoutEmptyCombinations(dalven::And(list));
}

// Starts `read` on a connection of its own, on a thread of its own, beside the request's reads. When no
// connection of its own opens, `read` runs at once on the request's connection. The future is waited
// for (or destroyed, which waits) before anything `read` refers to goes.
std::future<toolkit::Error> PanelReadBeside(const BaseController& base, const dalven::ConnectionPtr& requestConn,
                                            std::function<toolkit::Error(const dalven::ConnectionPtr&)> read) {
  auto [own, err] = base.PrepareConnection();
  if (err || !own) {
    std::promise<toolkit::Error> done;
    done.set_value(read(requestConn));
    return done.get_future();
  }
  return std::async(std::launch::async, [own = std::move(own), read = std::move(read)]() {
    ConnectionCloser closer(own);
    return read(own);
  });
}

}  // namespace

PanelGrouping GroupPanelInitiatives(const std::shared_ptr<std::vector<PanelCard>>& initiatives, bool alignment,
                                    const M& typeKeys, const M& impactKeys) {
  PanelGrouping g;
  g.type_data = PanelZeroCounts(typeKeys);
  g.impact_data = PanelZeroCounts(impactKeys);
  PanelDistinctCounter temp_type(g.type_data), temp_impact(g.impact_data);
  std::unordered_set<std::string_view> temp_ytd, temp_remaining;
  std::unordered_set<std::string> distinct_key;
  distinct_key.reserve(initiatives->size());
  const toolkit::TypeInfo* cardType = toolkit::TypeOf<PanelCard>();
  std::string key, dist_key;
  // The pool's list of the last key, as the records of a cell mostly follow each other.
  std::string lastKey;
  toolkit::List* cell = nullptr;
  for (auto& v : *initiatives) {
    v.IsTask = false;
    temp_type.Count(v.Type, v.InitiativeID);
    temp_impact.Count(v.BusinessImpact, v.InitiativeID);
    if (v.SetAsComplete) temp_ytd.insert(v.InitiativeID);
    else temp_remaining.insert(v.InitiativeID);
    if (alignment) {
      key.assign(v.SCCategory).append("#").append(v.LifeCycleId);
    } else {
      key.assign(v.LifeCycleId);
    }
    dist_key.assign(key).append("#").append(v.InitiativeID).append("#").append(v.BusinessImpact);
    if (!distinct_key.insert(dist_key).second) continue;
    if (!cell || key != lastKey) {
      cell = &g.data_pool[key];
      lastKey = key;
    }
    cell->push_back(Value::View(cardType, &v, initiatives));
  }
  temp_type.Into(g.type_data);
  temp_impact.Into(g.impact_data);
  g.ytd_data = static_cast<int64_t>(temp_ytd.size());
  g.remaining_data = static_cast<int64_t>(temp_remaining.size());
  return g;
}

namespace {

// The cards of the pool's cell (views, shared with the pool); an empty list when it has none.
NullableList<toolkit::Value> PanelCellCards(const PanelPool& pool, const std::string& key) {
  auto it = pool.find(key);
  if (it == pool.end()) return NullableList<toolkit::Value>::Empty();
  return NullableList<toolkit::Value>(it->second);
}

}  // namespace

void setPanelDataSource(bool Alignment, PanelGridRow& data, const std::vector<ApiLifeCycleModel>& lifecycle,
                        const PanelPool& data_pool) {
  data.Sources.MakeEmptyList();
  data.Sources.reserve(lifecycle.size());
  for (size_t i = 0; i < lifecycle.size(); ++i) {
    const ApiLifeCycleModel& lc = lifecycle[i];
    PanelGridCell x;
    x.Id = lc.LifeCycleId;
    x.Idx = std::to_string(i);
    x.Name = lc.Name;
    x.Seq = lc.Seq;
    x.Initiatives = PanelCellCards(data_pool, Alignment ? data.Id + "#" + lc.LifeCycleId : lc.LifeCycleId);
    data.Sources.push_back(std::move(x));
  }
}

void FillPanelRows(bool Alignment, const std::vector<std::string>& rowIds, const std::vector<ApiLifeCycleModel>& lifecycle,
                   const PanelPool& data_pool, std::vector<PanelGridRow>* rows) {
  rows->reserve(rows->size() + rowIds.size());
  for (const auto& id : rowIds) {
    PanelGridRow data;
    data.Id = id;
    setPanelDataSource(Alignment, data, lifecycle, data_pool);
    rows->push_back(std::move(data));
  }
}

std::pair<JsonPieces, toolkit::Error> PanelAnswerText(const M& answer, const std::vector<PanelGridRow>& rows) {
  std::vector<const List*> cardLists;
  for (const auto& row : rows)
    for (const auto& cell : row.Sources) cardLists.push_back(&cell.Initiatives);
  // Each card written as the initiative record it stands for.
  auto [cards, err] = JsonListsInParts(cardLists, 0, 0, JsonOfFullShape<InitiativeModel, PanelCard>(&FillPanelCard));
  if (err) return {JsonPieces(), err};
  // The rows as the writer writes PanelGridRow and PanelGridCell records.
  auto writeSources = [&](JsonPieces& out) {
    std::string glue;
    auto text = [&](const std::string& t) { glue += toolkit::Jsonify(Value(t)); };
    glue += '[';
    size_t next = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r) glue += ',';
      glue += "{\"Id\":";
      text(rows[r].Id);
      glue += ",\"Sources\":";
      if (rows[r].Sources.IsNull()) {
        glue += "null}";
        continue;
      }
      glue += '[';
      for (size_t i = 0; i < rows[r].Sources.size(); ++i, ++next) {
        const PanelGridCell& cell = rows[r].Sources[i];
        if (i) glue += ',';
        glue += "{\"Id\":";
        text(cell.Id);
        glue += ",\"Idx\":";
        text(cell.Idx);
        glue += ",\"Name\":";
        text(cell.Name);
        glue += ",\"Seq\":" + std::to_string(cell.Seq) + ",\"Initiatives\":";
        if (cell.Initiatives.IsNull()) {
          glue += "null";
        } else {
          out.Append(std::move(glue));
          glue.clear();
          cards[next].MoveTo(out);
        }
        glue += '}';
      }
      glue += "]}";
    }
    glue += ']';
    out.Append(std::move(glue));
  };

  std::vector<JsonAnswerEntry> entries;
  for (const auto& e : answer.Entries()) {
    JsonAnswerEntry entry;
    entry.key = e.key;
    if (e.key == "Sources") {
      entry.append = writeSources;
    } else {
      auto [json, verr] = JsonOfValue(e.value);
      if (verr) return {JsonPieces(), verr};
      entry.json = std::move(json);
    }
    entries.push_back(std::move(entry));
  }
  return {JsonAnswerPieces(std::move(entries)), toolkit::Error()};
}

bool DashboardController::initiativeFilter(wefta::WebContext& k, const FilterVariant& variant,
                                           InitiativeFilterStep* step) const {
  auto guard = Base->LoadBase(k);
  if (!guard) {
    step->Answer = guard.Answer;
    return false;
  }
  k.Config.OutputType = wefta::OutputJson;
  auto fail = [&](const std::string& text) {
    step->Answer = Value(Base->ErrorResultInfo(text));
    return false;
  };
  const wefta::JsonBodyTree& body = k.JsonBody();
  if (body.Err) return fail(body.Err.Text());
  toolkit::Error derr =
      variant.JoinedRequest
          ? DecodePayloadValue(body.Tree, toolkit::TypeOf<PanelRequest>(), &step->parm)
          : DecodePayloadValue(body.Tree, toolkit::TypeOf<DashboardFilterPayload>(),
                               static_cast<DashboardFilterPayload*>(&step->parm));
  if (derr) return fail(derr.Text());
  DashboardFilterPayload& parm = step->parm;
  // A flag that is no boolean ends the request before anything is read: through the guard, or for the
  // joined panel with a failure answer.
  if (!variant.JoinedRequest) {
    CheckFilterFlags(parm);
  } else {
    try {
      CheckFilterFlags(parm);
    } catch (const std::exception& e) {
      return fail(std::string("A filter choice is no true or false value: ") + e.what());
    }
  }
  step->Key = Base->PageKey(k).value_or(parm.Key);

  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return fail(cerr.Text());
  step->conn = conn;
  step->closer.conn = conn;

  step->InitiativeAccess = Base->GetAccess(k, "INITIATIVE", step->Key);
  if (step->InitiativeAccess.IsNil() && variant.JoinedRequest)
    return fail("The rights on initiatives could not be read.");
  if (!step->InitiativeAccess.IsNil())
    if (toolkit::Error err = toolkit::MtoStruct(step->InitiativeAccess, &step->Initiative)) return fail(err.Text());
  ApplyFilterDefaults(parm, Now());

  InitiativeFilterContext ctx;
  ctx.Initiative = step->Initiative;
  step->UserRegion = ctx.UserRegion = Base->GetCurrentUserRegion(k);
  step->UserCountry = ctx.UserCountry = Base->GetCurrentUserCountry(k);
  ctx.UserProductAssignment = Base->GetCurrentProductAssignment(k);
  ctx.UserFunction = Base->GetCurrentFunction(k);
  ctx.UserConduct = Base->GetCurrentConduct(k);
  ctx.LoginID = PanelSessionText(k, "username");
  ctx.FullName = PanelSessionText(k, "fullname");

  step->appID = Base->Open(step->Key).first;
  toolkit::ObjectId appObject;
  if (!toolkit::ObjectId::FromHex(step->appID, &appObject))
    throw std::runtime_error("encoding/hex: invalid application id \"" + step->appID + "\"");
  std::vector<ApplicationModel> resultApp;
  if (toolkit::Error err = ReadAll(conn->NewQuery()
                                       ->From("ss_application")
                                       ->Where(dalven::Eq("_id", Value(appObject)))
                                       ->Select("configfilters"),
                                   &resultApp))
    return fail(err.Text());
  // A missing application record has no configured five-shift values.
  step->applicationFound = !resultApp.empty();
  if (!resultApp.empty())
    for (const auto& entry : resultApp.front().ConfigFilters)
      if (entry.ID == "CF43")
        for (const auto& item : entry.List) step->FiveShiftValues.push_back(item.Value);
  ctx.FiveShiftValues = step->FiveShiftValues;
  ctx.InitiativePilar = step->parm.InitiativePilar;
  ctx.MasterIds = [&](const std::string& baseName) {
    return ReadMasterIds(step->conn, Base->AppTableName(step->Key, baseName));
  };
  if (toolkit::Error err = BuildInitiativeFilter(parm, ctx, variant, &step->lists)) return fail(err.Text());
  return true;
}

toolkit::Value DashboardController::GetPanelData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    InitiativeFilterStep step;
    if (!initiativeFilter(k, FilterVariant::Panel(), &step)) return step.Answer;
    return panelAnswer(k, step, false);
  });
}

toolkit::Value DashboardController::GetPanelDataJoinExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    InitiativeFilterStep step;
    if (!initiativeFilter(k, FilterVariant::JoinedPanel(), &step)) return step.Answer;
    return panelAnswer(k, step, true);
  });
}

toolkit::Value DashboardController::panelAnswer(wefta::WebContext& k, InitiativeFilterStep& step, bool joined) const {
  DashboardFilterPayload& parm = step.parm;
  const std::string& Key = step.Key;
  const auto& conn = step.conn;
  auto fail = [&](const toolkit::Error& err) { return Value(Base->ErrorResultInfo(err.Text())); };

  const std::string tbInitiative = Base->AppTableName(Key, "Initiative");
  // The owned initiatives: with an owned right, those the user manages. The panel asks for the full
  // name (none without one); the joined panel for the full name or the login id (a whole element of
  // the three lists of login ids, letter case aside), and reads none without either.
  dalven::Filters queryOwned = step.lists.queryOwned;
  const AccessibilityModel& acc = step.Initiative;
  bool readOwned = true;
  if (acc.Global.Owned || acc.Region.Owned || acc.Country.Owned) {
    const std::string fullname = PanelTrim(PanelSessionText(k, "fullname"));
    dalven::FilterPtr byName =
        fullname.empty() ? nullptr
                         : dalven::Or(dalven::Contains("ProjectManager", fullname),
                                      dalven::Contains("AccountableExecutive", fullname),
                                      dalven::Contains("TechnologyLead", fullname),
                                      dalven::Contains("Milestones.Owner", fullname));
    if (!joined) {
      queryOwned.push_back(byName ? byName : NoInitiativeCondition());
    } else {
      const std::string login = PanelSessionText(k, "username");
      dalven::FilterPtr byLogin =
          login.empty() ? nullptr
                        : dalven::Or(dalven::EqualFold("ProjectManagerID", login),
                                     dalven::EqualFold("AccountableExecutiveID", login),
                                     dalven::EqualFold("TechnologyLeadID", login));
      if (byName && byLogin) queryOwned.push_back(dalven::Or(byName, byLogin));
      else if (byName || byLogin) queryOwned.push_back(byName ? byName : byLogin);
      else readOwned = false;
    }
  }

  // The owned ids and the first call's impact rows are read beside the cards, each on a connection of
  // its own; their failures are answered in this order after the cards'.
  std::vector<PanelIdRow> owned, all;
  const dalven::Filters& queryFirst = step.lists.queryFirst;
  std::future<toolkit::Error> ownedRead, firstRead;
  if (readOwned)
    ownedRead = PanelReadBeside(*Base, conn, [&](const dalven::ConnectionPtr& c) {
      return ReadAll(c->NewQuery()->Where(PanelWhere(queryOwned))->From(tbInitiative)->Select("InitiativeID"), &owned);
    });
  if (parm.FirstCall)
    firstRead = PanelReadBeside(*Base, conn, [&](const dalven::ConnectionPtr& c) {
      return ReadAll(c->NewQuery()
                         ->Where(PanelWhere(queryFirst))
                         ->Select("InitiativeID", "BusinessImpact")
                         ->From(tbInitiative),
                     &all);
    });

  auto InitiativeList = std::make_shared<std::vector<PanelCard>>();
  if (auto err = ReadAll(conn->NewQuery()
                             ->Where(PanelWhere(step.lists.query))
                             ->Select(joined ? JoinedPanelCardKeys() : PanelCardKeys())
                             ->From(tbInitiative)
                             ->Order("-BusinessImpactCode", "ProjectName"),
                         InitiativeList.get()))
    return fail(err);

  List OwnedInitiativesData;
  if (readOwned) {
    if (auto err = ownedRead.get()) return fail(err);
    OwnedInitiativesData.reserve(owned.size());
    for (const auto& r : owned) OwnedInitiativesData.push_back(Value(r.Id.Hex()));
  }

  PanelGrouping g = GroupPanelInitiatives(InitiativeList, parm.Alignment, parm.Type, parm.Impact);

  M impact_data_all = PanelZeroCounts(parm.Impact);
  if (parm.FirstCall) {
    if (auto err = firstRead.get()) return fail(err);
    PanelDistinctCounter temp_impact_all(impact_data_all);
    for (const auto& r : all) temp_impact_all.Count(r.BusinessImpact, r.InitiativeID);
    temp_impact_all.Into(impact_data_all);
  }

  std::vector<TaskModel> TaskList;
  const bool allTags = parm.Tag1 && parm.Tag2 && parm.Tag3 && parm.Tag4 && parm.Tag5 && parm.Tag6 && parm.Tag7 &&
                       parm.Tag8 && parm.Tag9 && parm.Tag10;
  if (parm.Task && allTags) {
    dalven::Filters queryTask{dalven::Eq("tasktype", Value("KeyEnablers"))};
    if (!parm.BDFilter.empty()) queryTask.push_back(dalven::InList("businessdriverid", parm.BDFilter));
    if (!parm.Region.empty())
      queryTask.push_back(dalven::Or(dalven::Eq("IsGlobal", Value(true)), dalven::InList("Region", parm.Region)));
    if (!parm.Country.empty())
      queryTask.push_back(dalven::Or(dalven::Eq("IsGlobal", Value(true)), dalven::InList("Country", parm.Country)));
    if (!parm.DisplayColor.empty()) {
      List colours;
      for (const auto& c : parm.DisplayColor) colours.push_back(Value(c));
      queryTask.push_back(dalven::InList("DisplayProgress", colours));
    }
    if (auto err = ReadAll(conn->NewQuery()->Where(PanelWhere(queryTask))->From(Base->AppTableName(Key, "Task")),
                           &TaskList))
      return fail(err);
  }
  // The tasks as cards, after the initiatives.
  auto taskCards = std::make_shared<std::vector<PanelCard>>();
  taskCards->reserve(TaskList.size());
  const toolkit::TypeInfo* cardType = toolkit::TypeOf<PanelCard>();
  for (const auto& t : TaskList) {
    PanelCard& card = taskCards->emplace_back();
    card.Id = t.Id;
    card.ProjectName = t.Name;
    card.SCCategory = t.SCCategory;
    card.LifeCycleId = t.LifeCycleId;
    card.BusinessDriverImpact = "Primary";
    card.IsTask = true;
    const std::string key = parm.Alignment ? t.SCCategory + "#" + t.LifeCycleId : t.LifeCycleId;
    g.data_pool[key].push_back(Value::View(cardType, &card, taskCards));
  }

  std::vector<BusinessDriverL1Model> Scorecards;
  if (auto err = ReadAll(conn->NewQuery()
                             ->Select("idx", "name", "description", "seq")
                             ->From(Base->SCTableName(parm.SCYear, Key, "BusinessDriverL1"))
                             ->Order("seq"),
                         &Scorecards))
    return fail(err);
  std::vector<SummaryBusinessDriverModel> BusinessDrivers;
  if (auto err = ReadAll(conn->NewQuery()
                             ->From(Base->SCTableName(parm.SCYear, Key, "SummaryBusinessDriver"))
                             ->Select("_id", "Id", "Name", "parentid", "Seq")
                             ->Where(dalven::Eq("Type", Value("Key Enablers")))
                             ->Order("parentid", "Seq"),
                         &BusinessDrivers))
    return fail(err);
  std::vector<ApiLifeCycleModel> lifecycle_list;
  if (auto err = ReadAll(conn->NewQuery()->From(Base->AppTableName(Key, "MasterLifeCycle"))->Order("Seq"),
                         &lifecycle_list))
    return fail(err);

  List scorecard_list;
  for (const auto& s : Scorecards) {
    M m;
    if (auto err = toolkit::StructToM(Value(s), &m)) return fail(err);
    List drivers;
    for (const auto& d : BusinessDrivers)
      if (d.Parentid == s.Idx) drivers.push_back(Value(d));
    m.Set("BusinessDriverList", Value(drivers));
    scorecard_list.push_back(Value(m));
  }

  auto sources = std::make_shared<std::vector<PanelGridRow>>();
  std::vector<std::string> rowIds;
  if (parm.Alignment)
    for (const auto& s : Scorecards) rowIds.push_back(s.Idx);
  else
    rowIds.push_back("All");
  FillPanelRows(parm.Alignment, rowIds, lifecycle_list, g.data_pool, sources.get());

  M answer;
  answer.Set("ScorecardList", Value(scorecard_list));
  answer.Set("LifecycleList", Value(lifecycle_list));
  answer.Set("Sources", Value(sources));  // shared, not copied
  answer.Set("Summary", Value(M{{"ytd_data", Value(g.ytd_data)},
                                {"remaining_data", Value(g.remaining_data)},
                                {"type_data", Value(g.type_data)},
                                {"impact_data", Value(g.impact_data)}}));
  answer.Set("Summary_All", Value(M{{"impact_data", Value(impact_data_all)}}));
  answer.Set("TaskList", Value(TaskList));
  answer.Set("OwnedInitiative", Value(OwnedInitiativesData));
  answer.Set("TopFilter", parm.TopFilter);
  // The answer as its JSON text, the cards written in parallel runs; when a record cannot be written,
  // the value goes to the framework's writer, which answers the failure.
  auto [text, jerr] = PanelAnswerText(answer, *sources);
  if (jerr) return Value(answer);
  return JsonPiecesAnswer(k, std::move(text));
}

}  // namespace duvev::controllers
