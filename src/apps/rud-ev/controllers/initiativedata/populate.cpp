// The core-project extract load and its page.
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/initiativedata/initiative_data_controller.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/folders.h"
#include "apps/shared/rights.h"
#include "dalven/connection.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "wefta/web_context.h"
#include "xlsx/reader.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// The columns of each kind, by position (column A is 0).
struct ExtractText {
  int Col;
  std::string InitiativeDataModel::*Field;
};
struct ExtractDate {
  int Col;
  toolkit::Time InitiativeDataModel::*Field;
};
struct ExtractNumber {
  int Col;
  double InitiativeDataModel::*Field;
};

using D = InitiativeDataModel;
constexpr ExtractText kExtractTexts[] = {
    {0, &D::PortfolioID},           {1, &D::PortfolioName},          {2, &D::PortfolioPMOName},
    {3, &D::PortfolioPMOBankID},    {4, &D::ProgramID},              {5, &D::ProgramName},
    {6, &D::ProgramManagerName},    {7, &D::ProgramManagerBankID},   {8, &D::ProgramSponsorName},
    {9, &D::ProgramSponsorBankID},  {10, &D::ProgramAEName},         {11, &D::ProgramAEBankID},
    {12, &D::ProgramPMOName},       {13, &D::ProgramPMOBankID},      {14, &D::ProjectInternalID},
    {15, &D::ProjectID},            {16, &D::ProjectName},           {17, &D::ProjectManagerName},
    {18, &D::ProjectManagerBankID}, {19, &D::ProjectAEName},         {20, &D::ProjectAEBankID},
    {21, &D::ProjectSponsorName},   {22, &D::ProjectSponsorBankID},  {23, &D::ProjectPMOName},
    {24, &D::ProjectPMOBankID},     {25, &D::ProjectClasification},  {26, &D::ProjectDriver},
    {27, &D::ProjectCategory},      {28, &D::ProjectType},           {33, &D::ProjectFinancialDepartment},
    {34, &D::ProjectFinancialLocation}, {35, &D::ProjectObjective},  {40, &D::OpporProbStatement},
    {41, &D::ProposedSolution},     {42, &D::Assumptions},           {43, &D::KeyDeliverables},
    {44, &D::OverallStatus},        {45, &D::ScheduleStatus},        {46, &D::HXVBenefitStatus},
    {47, &D::CostStatus},
};
constexpr ExtractDate kExtractDates[] = {
    {29, &D::ProjectStartDate}, {30, &D::ProjectFinishDate}, {31, &D::BaselineStartDate}, {32, &D::BaselineFinishDate}};
constexpr ExtractNumber kExtractNumbers[] = {
    {36, &D::TotalCapexApproved}, {37, &D::TotalOpexApproved}, {38, &D::TotalCapexSpend}, {39, &D::TotalOpexSpend}};

const PageFrame kPopulatePage{
    .Module = "Initiative Data",
    .Text = "Load Core Project Extract",
    .Access = {{"Conf", kInitiativeDataAccess}},
    .Layout = "_layout.html",
    .Missing = appshared::MissingRights::Nil,
};

// A date cell: the first blank-separated piece of its displayed text as "yyyy-MM-dd", midnight UTC; the
// zero time for anything else.
toolkit::Time ExtractDay(const xlsx::CellView& cell) {
  const std::string shown = cell.Text();
  const std::string_view piece = std::string_view(shown).substr(0, shown.find(' '));
  return toolkit::String2Date(piece, "yyyy-MM-dd");
}

// A number cell: its stored value as a decimal number; not-a-number when it is none (an empty cell, a
// text).
double ExtractFigure(const xlsx::CellView& cell) {
  auto [n, err] = cell.Number();
  return err ? std::numeric_limits<double>::quiet_NaN() : n;
}

// One data row as a record with a fresh id; a cell past the row's end reads as an empty one.
InitiativeDataModel ExtractRecord(const xlsx::RowView& row) {
  InitiativeDataModel m = NewInitiativeDataModel();
  for (const ExtractText& c : kExtractTexts) m.*c.Field = row.Cell(c.Col).Text();
  for (const ExtractDate& c : kExtractDates) m.*c.Field = ExtractDay(row.Cell(c.Col));
  for (const ExtractNumber& c : kExtractNumbers) m.*c.Field = ExtractFigure(row.Cell(c.Col));
  return m;
}

// The rows stored together: one unit of writes each.
constexpr size_t kExtractBatchRows = 500;

// Stores the rows of one batch (batch[0] is the sheet's row `first`) as one unit of writes, all of them
// or none; when the unit fails, each row is inserted on its own, so that a row that cannot be stored is
// printed with its row and skipped alone while the others are stored.
void StoreExtractBatch(const BaseController& base, std::vector<InitiativeDataModel>& batch, int first,
                       InitiativeDataLoad* load) {
  if (batch.empty()) return;
  if (base.Ctx && base.Ctx->Connection) {
    std::vector<dalven::UnitWrite> unit;
    unit.reserve(batch.size());
    // Each record has a fresh id: its save adds it, as an insert would.
    for (InitiativeDataModel& m : batch) unit.push_back({dalven::PartSave, m.TableName(), Value(&m), {}});
    auto q = base.Ctx->Connection->NewQuery();
    const toolkit::Error err = q->ExecUnit(unit);
    q->Close();
    if (!err) {
      load->Stored += int64_t(batch.size());
      return;
    }
  }
  for (size_t k = 0; k < batch.size(); ++k) {
    toolkit::Error ierr = base.Ctx ? base.Ctx->Insert(batch[k]) : toolkit::Error("No connection");
    if (ierr) {
      toolkit::Println("Insert Errroorr on row :", first + int(k));
      ++load->Skipped;
    } else {
      ++load->Stored;
    }
  }
}

}  // namespace

InitiativeDataLoad LoadInitiativeData(const BaseController& base, const std::string& path) {
  InitiativeDataLoad load;
  auto [book, err] = xlsx::Reader::Open(path, rudev::helper::UploadReadLimits());
  if (err) {
    toolkit::Println("Eror");
    return load;
  }
  load.Opened = true;
  for (int s = 0; s < book.SheetCount(); ++s) {
    auto [sheet, serr] = book.Sheet(s);
    if (serr) {
      // A sheet that cannot be read counts as none; its rows are unknown, so none are counted skipped.
      toolkit::Println("Eror");
      continue;
    }
    std::vector<InitiativeDataModel> batch;
    batch.reserve(kExtractBatchRows);
    int first = 1;  // the sheet's row of batch[0]
    for (int r = 1; r < sheet.RowCount(); ++r) {
      batch.push_back(ExtractRecord(sheet.Row(r)));
      if (batch.size() == kExtractBatchRows || r + 1 == sheet.RowCount()) {
        StoreExtractBatch(base, batch, first, &load);
        batch.clear();
        first = r + 1;
      }
    }
  }
  return load;
}

std::string InitiativeDataFolder() {
  const std::string folder = helper::ReadConfig().GetString("iSourcePath");
  if (folder.empty()) return "";
  std::error_code ec;
  const std::filesystem::path shown = std::filesystem::absolute(folder, ec).lexically_normal();
  return ec ? folder : shown.string();
}

Value InitiativeDataController::Populate(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    return RenderPage(*Base, k, kPopulatePage, [&](M& data) {
      data.Set("PageTitle", "Core Project Extract");
      data.Set("SourceFile", kInitiativeDataFile);
      const Value conf = data.Get("Conf");
      if (!conf.IsMap() || !appshared::HoldsRight(conf.AsM(), Right::Upload)) {
        data.Set("Denied", kAccessDenied);
        return;
      }
      const std::string folder = helper::ReadConfig().GetString("iSourcePath");
      data.Set("SourceFolder", InitiativeDataFolder());
      appshared::CheckFolder(folder);
      const InitiativeDataLoad load = LoadInitiativeData(*Base, folder + "/" + kInitiativeDataFile);
      data.Set("Opened", load.Opened);
      data.Set("Stored", load.Stored);
      data.Set("Skipped", load.Skipped);
    });
  });
}

}  // namespace rudev::controllers
