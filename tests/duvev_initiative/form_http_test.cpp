// The editor's form as a real multipart request carries it (repeated keys, a file part) reads into the
// same record as the same values read from a table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/controllers/initiative/editor_form.h"
#include "apps/duv-ev/controllers/initiative/editor_form_request.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/create_result.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "toolkit/json.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace {

using duvev::InitiativeModel;
using duvev::controllers::initiative::CheckEditorForm;
using duvev::controllers::initiative::EditorForm;
using duvev::controllers::initiative::FillInitiative;
using duvev::controllers::initiative::FormOfPairs;
using duvev::controllers::initiative::FormOfRequest;
using duvev::controllers::initiative::ReadComments;
using duvev::controllers::initiative::ReadMilestones;
using duvev::controllers::initiative::RequestLists;
using duvev_controllers_test::Answer;
using duvev_controllers_test::Form;
using duvev_controllers_test::ServerTest;

// Reads map row 0 of the posted form with a fixed number and id and answers the record, or the
// check's refusal, with the number of values and files the form carried.
InitiativeModel ReadRow(const EditorForm& form, toolkit::Error* err) {
  // The row's map index is 0, the fallback number is "900" and the attachments list stays empty,
  // so both readings in the test start from the same inputs and can differ through the form alone.
  InitiativeModel r;
  RequestLists lists;
  lists.Comments = ReadComments(form("CommentList"));
  lists.Milestones = ReadMilestones(form);
  *err = FillInitiative(form, 0, form("mode"), "900", lists, &r);
  // Has to come after the fill, which gives a record a new id on each call. With a constant id in
  // its place, the record read on the server and the one read in the test can be compared whole.
  toolkit::ObjectId::FromHex("5a1b0000000000000000abcd", &r.Id);
  return r;
}

// A controller that exists for this suite: it runs the production form reader inside the server on
// a real request and answers the resulting record as JSON, so the test can see what the multipart
// decoding delivered.
class EditorFormProbeController : public duvev::controllers::AppController {
 public:
  using AppController::AppController;
  toolkit::Value Read(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    EditorForm form = FormOfRequest(k);
    // The check runs ahead of the fill, and its text goes out as the result's message; the refusal
    // test below reads it there.
    if (auto err = CheckEditorForm(form)) return appshared::CreateResult(false, toolkit::Value(), err.Text());
    toolkit::Error err;
    InitiativeModel r = ReadRow(form, &err);
    if (err) return appshared::CreateResult(false, toolkit::Value(), err.Text());
    return toolkit::M{{"record", toolkit::Value(r)}, {"carried", static_cast<int64_t>(form.Carried)}};
  }
  WEFTA_CONTROLLER(EditorFormProbeController, AppController, (Read))
};

// Initialised before main runs, so the controller is added ahead of the first test. The test
// asserts the flag, so that a failed addition shows up as such and not as an unexplained bad
// status.
const bool kProbeAdded = duvev_controllers_test::AddSuiteController(
    [](const std::shared_ptr<duvev::controllers::BaseController>& base) {
      return std::make_shared<EditorFormProbeController>(base);
    });

class InitiativeFormHttp : public ServerTest {};

TEST_F(InitiativeFormHttp, AMultipartFormReadsAsTheTable) {
  ASSERT_TRUE(kProbeAdded);
  Form form;
  // ProjectName is sent twice, and the first value must win. InScope1 holds quotes and a line
  // break, which the multipart body must carry unchanged. Two milestones are counted, but the
  // second has an empty name and is dropped. With mode "edit" the record takes the form's
  // InitiativeID, 17, and not the fallback number.
  form.values = {{"mode", "edit"},
                 {"InitiativeID", "17"},
                 {"maptotal", "1"},
                 {"Map0", "LC|SLC|BD|BDI|HIGH|Enabler|Cat|5a1b000000000000000000c3"},
                 {"KeyMetrics0", "bm1,1,2024,Cost,extra|bm2,x,2025,Speed"},
                 {"ProjectName", " Ledger  "},
                 {"ProjectName", "second value"},
                 {"TrackingID", " Ledger  "},
                 {"ProductAssignment", "A,,B,"},
                 {"RiskSubtype", "A,,B,"},
                 {"inscopetotal", "2"},
                 {"InScope0", ""},
                 {"InScope1", "Retail \"desk\"\r\nline"},
                 {"regiontotal", "1"},
                 {"region0", "Asia"},
                 {"CBLedInitiatives", "1"},
                 {"EX", "false"},
                 {"OE", "T"},
                 {"Tag1", "0"}, {"Tag2", "0"}, {"Tag3", "0"}, {"Tag4", "0"}, {"Tag5", "0"},
                 {"Tag6", "0"}, {"Tag7", "0"}, {"Tag8", "0"}, {"Tag9", "0"}, {"Tag10", "True"},
                 {"IsGlobal", "f"},
                 {"StartDate", "20240229"},
                 {"FinishDate", "2024-12-31"},
                 {"ProjectManagerID", "u1|u2"},
                 {"PlannedCost", "1500000"},
                 {"IsInitiativeTracked", "yes"},
                 {"EnableAdditionalDetail", "true"},
                 {"ClientExperienceCurrent", "12.5"},
                 {"AnnualizedFinancialBenefitLength", "1"},
                 {"AnnualizedFinancialBenefitValue0", "-0.125"},
                 {"milestonetotal", "2"},
                 {"Milestone0", "Design"},
                 {"Status0", "Completed"},
                 {"MilestoneStartDate0", "20240105"},
                 {"Milestone1", ""},
                 {"CommentList", R"([{"comment":"hi","USERNAME":"ann"}])"},
                 {"filetotal", "1"}};
  form.files = {{"FileUpload0", "plan.pdf", "%PDF-1.4 bytes", "application/pdf"}};

  ServerTest::Browser b;
  Answer a = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/editorformprobe/read", form);
  ASSERT_EQ(a.status, 200) << a.body;
  toolkit::M got = a.json.AsM();
  ASSERT_FALSE(got.IsNil()) << a.body;
  // The one file part counts next to the values, and a repeated key counts once per value, hence
  // the size of the list plus one.
  EXPECT_EQ(got.GetInt("carried"), static_cast<int64_t>(form.values.size() + 1));

  toolkit::Error err;
  // The second argument stands in for the uploaded file, so the table form carries the same total
  // as the request.
  EditorForm table = FormOfPairs(form.values, 1);
  InitiativeModel expected = ReadRow(table, &err);
  ASSERT_FALSE(err) << err.Text();
  // Both as JSON value trees, so that key order does not count.
  auto [want, perr] = toolkit::ParseJson(toolkit::Jsonify(toolkit::Value(expected)));
  ASSERT_FALSE(perr);
  EXPECT_EQ(toolkit::Jsonify(got.Get("record")), toolkit::Jsonify(want));

  // A few of the values, so the comparison is not of two empty records.
  toolkit::M rec = got.Get("record").AsM();
  EXPECT_EQ(rec.GetString("ProjectName"), "Ledger");
  EXPECT_EQ(rec.GetString("TrackingID"), " Ledger  ");
  EXPECT_EQ(rec.GetString("InitiativeID"), "17");
  EXPECT_EQ(rec.GetInt("BusinessImpactCode"), 2);
  // The empty first entry is kept, since the count of two decides the length, and the line break
  // arrives as CR LF.
  EXPECT_EQ(toolkit::Jsonify(rec.Get("InScope")), R"(["","Retail \"desk\"\r\nline"])");
  EXPECT_EQ(toolkit::Jsonify(rec.Get("ProductAssignment")), R"(["A","B"])");
  EXPECT_EQ(rec.Get("Milestones").Len(), 1u);
  EXPECT_EQ(rec.Get("CommentList").Len(), 1u);
  EXPECT_EQ(rec.Get("KeyMetrics").Len(), 2u);
  EXPECT_TRUE(rec.Get("Tag10").Bool());
}

// Map0 has seven parts where eight are needed. The strict flags are absent from this form as well,
// yet the message must start with the map row's key.
TEST_F(InitiativeFormHttp, ARefusedFormNamesItsKey) {
  Form form;
  form.values = {{"maptotal", "1"}, {"Map0", "a|b|c|d|e|f|g"}};
  ServerTest::Browser b;
  Answer a = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/editorformprobe/read", form);
  ASSERT_EQ(a.status, 200);
  toolkit::M m = a.json.AsM();
  EXPECT_FALSE(m.Get("success").Bool());
  // rfind with position 0 matches at the start of the text alone, so this tests for a prefix.
  EXPECT_EQ(m.GetString("message").rfind("Map0:", 0), 0u) << a.body;
}

}  // namespace
