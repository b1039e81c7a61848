// The execution tracker's segments ("MasterSegment") of MController: the page, the list, the save of a
// segment's name and colour and its removal.
//
// A tracker row names its segment by the segment's text id, so a new segment gets the text of a new
// object id, a name is never given to two segments (the tracker shows names), and a segment that
// tracker rows still name is not removed: the refusal says how many. One segment write at a time in the
// process.
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/m/m_controller.h"
#include "apps/rud-ev/controllers/m/master_support.h"
#include "apps/rud-ev/models/record_save.h"
#include "apps/rud-ev/models/rollout.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using appshared::BodyType;
using toolkit::M;
using toolkit::Value;

// The posted body of SaveSegment. Id is text, like the stored segment's own id, and a blank one
// asks for a new segment.
struct SegmentSaveParam {
  std::string Id;
  std::string Name;
  std::string Color;
};
PXQ_RECORD(controllers, SegmentSaveParam, (Id)(Name)(Color))

const std::vector<masters::MasterUse>& SegmentUses() {
  // DeleteSegment hands this whole list to CountUses, so an entry added here takes part in the
  // removal check. The last two texts are the singular and plural wording for a refusal.
  static const std::vector<masters::MasterUse> uses = {{"Trackers", "segmentid", "tracker row", "tracker rows"}};
  return uses;
}

std::string SegmentTable() { return rudev::MasterSegmentModel().TableName(); }

// Serves comparison only: "Pilot" and "PILOT" fold to the same text, while the stored name keeps
// its typed case. Folding goes byte by byte, so in the C locale only A to Z change and accented
// letters still differ by case.
std::string FoldedSegmentName(std::string t) {
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// "#" and six hexadecimal digits, as a colour input gives it (kept in lower case).
bool SegmentColour(std::string* colour) {
  // The caller's text is changed in place: "#A1B2C3" becomes "#a1b2c3", while "#abc" fails on its
  // length of 4. A refusal may leave the text partly lowered, so it must not be used after false.
  std::string& c = *colour;
  if (c.size() != 7 || c[0] != '#') return false;
  for (size_t i = 1; i < c.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
    c[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c[i])));
  }
  return true;
}

toolkit::Error ReadSegments(const dalven::ConnectionPtr& conn, std::vector<rudev::MasterSegmentModel>* out) {
  if (!conn) return toolkit::Error("No connection");
  return appshared::ReadAll(conn->NewQuery()->From(SegmentTable())->Order({"name"}), out);
}

// SaveSegment and DeleteSegment share this one mutex; a separate one for either would let a
// removal fall between a save's read and its write.
std::mutex& SegmentWrites() {
  static std::mutex m;
  return m;
}

}  // namespace

Value MController::Segment(wefta::WebContext& k) { return masters::MasterPage(*Base, k, "Tracker Segments"); }

Value MController::GetSegmentList(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() { return masters::ListedRows<rudev::MasterSegmentModel>(*Base, ReadSegments); });
}

Value MController::SaveSegment(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() -> Value {
    Value refused;
    if (masters::Refused(*Base, k,
                         {{"Id", BodyType::Text, false}, {"Name", BodyType::Text}, {"Color", BodyType::Text}},
                         &refused))
      return refused;
    SegmentSaveParam req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    req.Id = masters::TrimmedText(req.Id);
    // Decided after trimming, so an id of blanks counts as new. The choice also picks the right
    // that the gate asks for, which is why the payload is read before the gate.
    const bool isNew = req.Id.empty();
    auto gate = masters::MasterGate(*Base, k, isNew ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    req.Name = masters::TrimmedText(req.Name);
    req.Color = masters::TrimmedText(req.Color);
    if (req.Name.empty()) return Value(Base->ErrorResultInfo("Enter a name: nothing was saved."));
    if (!SegmentColour(&req.Color))
      return Value(Base->ErrorResultInfo("Choose a colour as # and six hexadecimal digits: nothing was saved."));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    // Held from the read until the save has returned; otherwise two requests with the same new
    // name could both pass the name check. Being declared after the closer, it is released before
    // the closer is destroyed.
    std::lock_guard<std::mutex> one(SegmentWrites());
    std::vector<rudev::MasterSegmentModel> stored;
    if (auto err = ReadSegments(conn, &stored)) return Value(Base->ErrorResultInfo(err.Text()));
    // Points into `stored`, which must therefore not be resized or reordered while `old` is in
    // use.
    const rudev::MasterSegmentModel* old = nullptr;
    for (const auto& s : stored)
      if (!isNew && s.Id == req.Id) old = &s;
    // An unknown id is refused instead of creating a segment under an id the caller chose.
    if (!isNew && !old)
      return Value(Base->ErrorResultInfo("No segment has the id " + req.Id + ": nothing was saved."));
    // The segment being edited is skipped, so it can keep its name or change only its letter case.
    for (const auto& s : stored)
      if ((!old || s.Id != old->Id) && FoldedSegmentName(s.Name) == FoldedSegmentName(req.Name))
        return Value(Base->ErrorResultInfo("A segment is already named \u201c" + s.Name + "\u201d: nothing was saved."));

    // An update starts from the stored row, so fields the request does not carry keep their
    // values.
    rudev::MasterSegmentModel row = old ? *old : rudev::MasterSegmentModel{};
    if (isNew) row.Id = toolkit::ObjectId::New().Hex();
    const char* action = isNew ? "Create Segment" : "Update Segment";
    // The audit calls take the old values from `row`, so they must run before the assignments
    // below.
    if (isNew || row.Name != req.Name) Base->Action(k, masters::kAuditModule, action, "Name", row.Name, req.Name, "", "");
    if (isNew || row.Color != req.Color)
      Base->Action(k, masters::kAuditModule, action, "Color", row.Color, req.Color, "", "");
    row.Name = req.Name;
    row.Color = req.Color;
    if (auto err = rudev::SaveRecord(conn, row)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(std::string());
  });
}

Value MController::DeleteSegment(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() -> Value {
    return masters::RemoveUnusedRow<rudev::MasterSegmentModel>(
        *Base, k, SegmentTable(), SegmentWrites(),
        [](const dalven::ConnectionPtr& conn, const rudev::MasterSegmentModel& segment, std::string* refusal) {
          std::vector<std::string> parts;
          // A failed count is returned as an error, so it is not mistaken for "no uses"; `refusal`
          // is filled only when uses were found.
          if (auto err = masters::CountUses(conn, SegmentUses(), Value(segment.Id), &parts)) return err;
          if (!parts.empty())
            *refusal = "The segment \u201c" + segment.Name + "\u201d is named by " + masters::JoinedUses(parts) +
                       " of the execution tracker: nothing was removed.";
          return toolkit::Error();
        },
        [&](const rudev::MasterSegmentModel& segment) {
          Base->Action(k, masters::kAuditModule, "Delete Segment", "Name", segment.Name, "", "", "");
        });
  });
}

}  // namespace rudev::controllers
