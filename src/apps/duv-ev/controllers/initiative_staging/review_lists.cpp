// The review lists of the staging page: the staged initiatives ("New") and the published ones
// ("Publish") narrowed by a search text, a date window and the user's staging rights, their keyword hits
// for the search box, and whether the user may update staged initiatives.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "apps/duv-ev/controllers/search/keyword_hits.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/rights.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace staging_review {

// Posted by both list routes. Key counts only when the page key is absent from the request itself,
// and the two dates stay texts here because an empty one means that side of the window is open.
struct StagingListRequest {
  std::string Key;
  std::string Search;
  std::string StartDate;
  std::string EndDate;
  // Switches the window from "overlaps the dates" to "lies wholly between them"; see
  // StagingFirstMatch.
  bool Calendar = false;
};
PXQ_RECORD(controllers, StagingListRequest, (Key)(Search)(StartDate)(EndDate)(Calendar))

struct StagingRoleRequest {
  std::string Key;
};
PXQ_RECORD(controllers, StagingRoleRequest, (Key))

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The three summaries of the staging rights over the scopes Global, Region and Country.
struct StagingRights {
  bool R = false, U = false, O = false;
};

// The rights of the session on the staging access id of the key's application; false when they cannot
// be read. An administrator of the application reads and updates everything.
bool ReadStagingRights(BaseController& base, const InitiativestagingController& c, wefta::WebContext& k,
                       const std::string& key, StagingRights* out) {
  // The administrator check comes first, so no access record is needed for one. O stays false,
  // which costs nothing: R already lifts the owner filter and R with U makes each staged row
  // editable.
  if (base.IsRoot(k, base.Open(key).first)) {
    out->R = out->U = true;
    return true;
  }
  M access = base.GetAccess(k, c.StagingAccessID(key), key);
  // A missing access record is a failure to read, not a set of empty rights, so callers can answer
  // the two cases with different messages.
  if (access.IsNil()) return false;
  out->R = appshared::HoldsRight(access, Right::Read);
  out->U = appshared::HoldsRight(access, Right::Update);
  out->O = appshared::HoldsRight(access, Right::Owned);
  return true;
}

Value Stage(const char* name, const Value& body) { return Value(M{{name, body}}); }

// The time of a window text: RFC 3339 with a zone; the zero time for an empty or unreadable text.
toolkit::Time StagingWindowTime(const std::string& text) {
  // A failed parse returns a fresh zero time instead of t, so nothing half parsed can reach the
  // window.
  toolkit::Time t;
  if (text.empty() || !toolkit::Time::ParseRFC3339(text, &t)) return toolkit::Time();
  return t;
}

// Both ends are inclusive: a date equal to either bound matches.
Value Range(const toolkit::Time& from, const toolkit::Time& to) {
  return Value(M{{"$gte", Value(from)}, {"$lte", Value(to)}});
}

// The first stage of both pipelines: the search text contained (literally, case ignored) in one of the
// six texts, and the date window. `idKey` is "_id" for staged records, "InitiativeID" for live ones.
Value StagingFirstMatch(const StagingListRequest& req, const std::string& idKey) {
  // Conditions collected here must all hold; the search text and the window each add at most one.
  List all;
  if (!req.Search.empty()) {
    // Quoting keeps the user's text from acting as a pattern: "a.b" finds "A.B" but not "axb".
    Value pattern(M{{"$regex", dalven::QuoteMeta(req.Search)}, {"$options", "i"}});
    List any;
    // The id key is passed as c_str() so that all elements of the braced list have one type; a
    // std::string among the literals would not compile.
    for (const std::string field : {"ProjectName", idKey.c_str(), "ProjectManager", "AccountableExecutive",
                                    "TechnologyLead", "Sponsor"})
      any.emplace_back(M{{field.c_str(), pattern}});
    all.emplace_back(M{{"$or", Value(any)}});
  }
  const toolkit::Time S = StagingWindowTime(req.StartDate), E = StagingWindowTime(req.EndDate);
  const bool hasS = !req.StartDate.empty(), hasE = !req.EndDate.empty();
  if (req.Calendar) {
    // Calendar mode wants the whole initiative inside the window. Both bounds apply without a look
    // at hasS or hasE, so an empty text is compared as the zero time.
    all.emplace_back(M{{"StartDate", Value(M{{"$gte", Value(S)}})}, {"FinishDate", Value(M{{"$lte", Value(E)}})}});
  } else if (hasS && hasE) {
    // Any overlap with the window counts. For 1 to 31 March, an initiative from 10 February to 5
    // March matches by its finish, one from 20 March to 10 April by its start, and one from
    // January to May only by the third branch, which catches those that span the window.
    all.emplace_back(M{{"$or", Value(List{Value(M{{"FinishDate", Range(S, E)}}), Value(M{{"StartDate", Range(S, E)}}),
                                          Value(M{{"FinishDate", Value(M{{"$gte", Value(E)}})},
                                                  {"StartDate", Value(M{{"$lte", Value(S)}})}})})}});
  } else if (hasS) {
    // With a start alone, only initiatives that finished before it drop out; StartDate is not
    // looked at.
    all.emplace_back(M{{"FinishDate", Value(M{{"$gte", Value(S)}})}});
  } else if (hasE) {
    all.emplace_back(M{{"FinishDate", Value(M{{"$lte", Value(E)}})}});
  }
  // The store's $and does not accept an empty list, so a request without conditions gets an empty
  // $match, which lets all records through.
  return Stage("$match", all.empty() ? Value(M()) : Value(M{{"$and", Value(all)}}));
}

// A record the user owns: the login id an element of one of the owner lists.
Value StagingOwnerMatch(const std::string& login) {
  // $elemMatch looks at the elements of a list, so an owner field holding a plain text does not
  // match. Milestones.OwnerID reaches the owner list inside each milestone.
  Value element(M{{"$elemMatch", Value(M{{"$eq", Value(login)}})}});
  List any;
  for (const char* field : {"ProjectManagerID", "AccountableExecutiveID", "TechnologyLeadID", "Milestones.OwnerID"})
    any.emplace_back(M{{field, element}});
  return Stage("$match", Value(M{{"$or", Value(any)}}));
}

// The texts the search scores besides ProjectName and the id, which both pipelines carry anyway.
const std::vector<std::string>& StagingSearchTexts() {
  static const std::vector<std::string> texts = {"ProjectManager", "AccountableExecutive", "TechnologyLead", "Sponsor"};
  return texts;
}

// Both matches must come before the projection: it drops the dates and Milestones and moves _id to
// InitiativeID, so the filters would no longer find their fields.
List StagingPipeline(const StagingListRequest& req, const StagingRights& r, const std::string& login, bool search) {
  List pipe{StagingFirstMatch(req, "_id")};
  if (!r.R) pipe.push_back(StagingOwnerMatch(login));
  // The staged _id leaves as InitiativeID, giving staged and live rows the same id field. OwnerID
  // becomes a list of lists, one per milestone, which StagingOwns unpacks.
  M project{{"_id", Value(int64_t{0})}, {"InitiativeID", "$_id"}, {"ProjectName", Value(int64_t{1})},
            {"ProjectManagerID", Value(int64_t{1})}, {"AccountableExecutiveID", Value(int64_t{1})},
            {"TechnologyLeadID", Value(int64_t{1})}, {"OwnerID", "$Milestones.OwnerID"}};
  if (search)
    for (const auto& t : StagingSearchTexts()) project.Set(t, Value(int64_t{1}));
  pipe.push_back(Stage("$project", Value(project)));
  return pipe;
}

// Grouping on the shown fields folds live records that agree in all of them into one row. With
// `search` the people texts join the group key, so one initiative with two different managers
// gives two rows.
List LivePipeline(const StagingListRequest& req, const StagingRights& r, const std::string& login, bool search) {
  List pipe{StagingFirstMatch(req, "InitiativeID")};
  if (!r.R) pipe.push_back(StagingOwnerMatch(login));
  pipe.push_back(Stage("$match", Value(M{{"created_by", "GENERATEEXCEL"}})));
  std::vector<std::string> keys = {"InitiativeID", "ProjectName"};
  if (search) keys.insert(keys.end(), StagingSearchTexts().begin(), StagingSearchTexts().end());
  // `group` packs the fields into the group's _id and `lift` takes them out again: {_id:
  // {InitiativeID: "A1", ProjectName: "X"}} becomes {InitiativeID: "A1", ProjectName: "X"}.
  M group, lift{{"_id", Value(int64_t{0})}};
  for (const auto& key : keys) {
    group.Set(key, Value("$" + key));
    lift.Set(key, Value("$_id." + key));
  }
  pipe.push_back(Stage("$group", Value(M{{"_id", Value(group)}})));
  pipe.push_back(Stage("$project", Value(lift)));
  return pipe;
}

// The texts of a list value; anything that is not a list of texts adds nothing.
void StagingOwnerIDs(const Value& v, std::vector<std::string>* out) {
  if (!v.IsList()) return;
  for (const auto& e : v.Items())
    if (e.IsString()) out->push_back(e.Str());
}

// The in-memory twin of StagingOwnerMatch, run on rows shaped by StagingPipeline. An owner field
// added to one must be added to the other and to the projection, or the list and its edit flags
// disagree. The comparison is exact, case included.
bool StagingOwns(const M& row, const std::string& login) {
  std::vector<std::string> ids;
  for (const char* key : {"ProjectManagerID", "AccountableExecutiveID", "TechnologyLeadID"}) StagingOwnerIDs(row.Get(key), &ids);
  // For two milestones this looks like [["u1", "u2"], ["u3"]], hence the second level of
  // unpacking.
  const Value owners = row.Get("OwnerID");
  if (owners.IsList())
    for (const auto& perMilestone : owners.Items()) StagingOwnerIDs(perMilestone, &ids);
  for (const auto& id : ids)
    if (id == login) return true;
  return false;
}

std::string RowText(const M& row, const char* key) {
  const Value v = row.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// Both lists of a request: the rights, the two pipelines, the rows. On a failure `answer` holds what
// the route answers.
struct StagingLists {
  StagingRights rights;
  std::vector<M> staged, live;
  Value answer;
  // Set only after both reads succeed, so each early return leaves it false with `answer` filled.
  bool ok = false;
};

StagingLists ReadStagingLists(BaseController& base, const InitiativestagingController& c, wefta::WebContext& k,
                              const StagingListRequest& req, bool search) {
  StagingLists out;
  // The page key wins over the posted one, and the rights and both table names follow from this
  // same key.
  const std::string key = base.PageKey(k).value_or(req.Key);
  if (!ReadStagingRights(base, c, k, key, &out.rights)) {
    out.answer = Value(base.ErrorResultInfo("The staging rights cannot be read"));
    return out;
  }
  // Update alone does not open the lists. Past this point a user without R holds O, which is why
  // the pipelines may swap a missing R for the owner filter.
  if (!out.rights.R && !out.rights.O) {
    out.answer = Value(base.ErrorResultInfo("You may not read the staged initiatives of this application"));
    return out;
  }
  const std::string login = base.GetCurrentUsername(k);
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) {
    out.answer = Value(base.UserMessage(cerr.Text()));
    return out;
  }
  ConnectionCloser closer(conn);
  auto [staged, serr] = FetchAll(conn->NewQuery()
                                     ->From(base.AppTableName(key, "Initiative_STAGING"))
                                     ->Command("pipe", Value(StagingPipeline(req, out.rights, login, search))));
  if (serr) {
    out.answer = Value(base.ErrorResultInfo(serr.Text()));
    return out;
  }
  auto [live, lerr] = FetchAll(conn->NewQuery()
                                   ->From(base.AppTableName(key, "Initiative"))
                                   ->Command("pipe", Value(LivePipeline(req, out.rights, login, search))));
  if (lerr) {
    out.answer = Value(base.ErrorResultInfo(lerr.Text()));
    return out;
  }
  out.staged = std::move(staged);
  out.live = std::move(live);
  out.ok = true;
  return out;
}

// Moves the maps out of `rows`, so anything that reads or changes them, such as setting IsEdit,
// has to happen before.
List StagingRows(std::vector<M>& rows) {
  List out;
  out.reserve(rows.size());
  for (auto& r : rows) out.emplace_back(std::move(r));
  return out;
}

// The opening of both list routes: the request guard, answers in JSON, the posted request into `req`
// and both lists. On a failure `answer` holds what the route answers.
StagingLists OpenStagingLists(BaseController& base, const InitiativestagingController& c, wefta::WebContext& k,
                              StagingListRequest* req, bool search) {
  auto guard = base.LoadBase(k);
  if (!guard) {
    StagingLists out;
    out.answer = guard.Answer;
    return out;
  }
  // Set before the payload is decoded so that a decoding error is also answered in JSON.
  k.Config.OutputType = wefta::OutputJson;
  if (auto err = k.GetPayload(req)) {
    StagingLists out;
    out.answer = Value(base.ErrorResultInfo(err.Text()));
    return out;
  }
  return ReadStagingLists(base, c, k, *req, search);
}

}  // namespace
}  // namespace staging_review

toolkit::Value InitiativestagingController::GetInitiativeStagingMenu(wefta::WebContext& k) {
  using namespace staging_review;
  return AvoidPanic([&]() -> toolkit::Value {
    StagingListRequest req;
    StagingLists lists = OpenStagingLists(*Base, *this, k, &req, false);
    if (!lists.ok) return lists.answer;
    const StagingRights& r = lists.rights;
    const std::string login = Base->GetCurrentUsername(k);
    for (auto& row : lists.staged) {
      bool edit;
      // Read with Update edits all rows; otherwise Owned edits the user's own. Someone with Read
      // and Owned sees the full list but gets IsEdit true only on owned rows, and Read alone edits
      // none. Live rows carry no flag.
      if (r.R && r.U)
        edit = true;
      else if (r.O)
        edit = StagingOwns(row, login);
      else
        edit = false;
      row.Set("IsEdit", toolkit::Value(edit));
    }
    toolkit::M data{{"New", toolkit::Value(StagingRows(lists.staged))}, {"Publish", toolkit::Value(StagingRows(lists.live))}};
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(data)));
  });
}

toolkit::Value InitiativestagingController::GetInitiativeStagingMenuSearch(wefta::WebContext& k) {
  using namespace staging_review;
  return AvoidPanic([&]() -> toolkit::Value {
    StagingListRequest req;
    // The `true` makes the pipelines deliver the people texts; without it RowText would return
    // empty strings for them and four categories would lose their hits.
    StagingLists lists = OpenStagingLists(*Base, *this, k, &req, true);
    if (!lists.ok) return lists.answer;

    // Indexes kCategories, kTexts and `tables` alike, so the three must keep one order.
    // kCategories holds the names in the answer, kTexts the row fields scored: hits on
    // InitiativeID are answered under InvestmentId.
    enum { kName, kInvestment, kManager, kExecutive, kLead, kSponsor, kTables };
    static const char* const kCategories[kTables] = {"ProjectName", "InvestmentId", "ProjectManager",
                                                     "AccountExecutive", "TechnologyLead", "Sponsor"};
    static const char* const kTexts[kTables] = {"ProjectName", "InitiativeID", "ProjectManager",
                                                "AccountableExecutive", "TechnologyLead", "Sponsor"};
    HitTable tables[kTables];
    auto score = [&](const toolkit::M& row) {
      const std::string id = RowText(row, "InitiativeID"), name = RowText(row, "ProjectName");
      for (int t = 0; t < kTables; ++t) {
        auto [points, text] = getScore(RowText(row, kTexts[t]), req.Search);
        if (points <= 0) continue;
        KeywordStruct hit;
        hit.Id = id;
        hit.Keyword = text;
        // A hit on the name needs no parent; hits in the other categories carry the project name
        // to tell them apart.
        hit.ParentInfo = t == kName ? std::string() : name;
        hit.Score = points;
        // Keyed by initiative id, so a category holds one hit per initiative and a later row
        // replaces an earlier one, whatever their scores.
        tables[t][id] = std::move(hit);
      }
    };
    // Live rows go first so that a staged row with the same id, which publishing copies into
    // InitiativeID, has the last word.
    for (const auto& row : lists.live) score(row);
    for (const auto& row : lists.staged) score(row);
    toolkit::M data{{"Keyword", toolkit::Value(req.Search)}};
    for (int t = 0; t < kTables; ++t) {
      ListKey ranked = rankAutoComplete(std::move(tables[t]));
      data.Set(kCategories[t], toolkit::Value(ranked.Items));
    }
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(data)));
  });
}

toolkit::Value InitiativestagingController::GetInitiativeStagingRole(wefta::WebContext& k) {
  using namespace staging_review;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    StagingRoleRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    StagingRights r;
    if (!ReadStagingRights(*Base, *this, k, Base->PageKey(k).value_or(req.Key), &r))
      return toolkit::Value(Base->ErrorResultInfo("The staging rights cannot be read"));
    // Owned counts as well, matching the rights StagingWriteOpen asks for. The answer is a bare
    // map, without the result envelope of the list routes.
    return toolkit::Value(toolkit::M{{"IsUpdate", toolkit::Value(r.U || r.O)}});
  });
}

}  // namespace duvev::controllers
