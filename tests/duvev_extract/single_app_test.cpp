// The single-application extract loader's reference reads and helpers against the embedded store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fstream>

#include "apps/duv-ev/controllers/extract/single_app_workbook.h"
#include "apps/duv-ev/models/extract.h"
#include "extract_fixture.h"
#include "toolkit/object_id.h"
#include "xlsx/workbook.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::BaseController;
using duvev::controllers::TextMap;
using toolkit::M;

// Both reference collections are dropped before each test, so the rows that Program and Country
// insert are the ones the loader reads.
class SingleApp : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    Drop("MasterInitiativeGenerate");
    Drop("MasterExcel");
  }
  // The lead, its id and the life cycle id are all built from the category, so after two rows of
  // one program the category text shows which row a field came from: "second" gives "LC-second"
  // and "id-second".
  static void Program(const std::string& app, const std::string& program, const std::string& category) {
    Insert("MasterInitiativeGenerate",
           M{{"_id", toolkit::ObjectId::New()}, {"program_id", program}, {"SCCategory", category}, {"App", app},
             {"LifeCycleId", "LC-" + category}, {"TechnologyLead", "Lead " + category},
             {"TechnologyLeadID", toolkit::List{toolkit::Value("id-" + category)}}, {"Stakeholder", "Holder"},
             {"StakeholderID", toolkit::List{}}});
  }
  static void Country(const std::string& app, const std::string& oldval, const std::string& newval,
                      const std::string& region, const std::string& type = "country") {
    Insert("MasterExcel", M{{"_id", toolkit::ObjectId::New()}, {"app", app}, {"type", type}, {"oldval", oldval},
                            {"newval", newval}, {"region", region}});
  }
};

TEST_F(SingleApp, ProgramMasterHoldsTheApplicationsRowsAndTheLastRowOfAProgramWins) {
  Program(kAppA, "PRG1", "first");
  Program(kAppB, "PRG2", "other-app");
  Program(kAppA, "PRG1", "second");
  Program(kAppA, "PRG3", "third");
  auto [master, err] = base_->MasterInitiativeGenerateByProgramID(kAppA);
  ASSERT_FALSE(err) << err.Text();
  // PRG1 was inserted twice and counts once, PRG3 is the other entry, and PRG2 belongs to kAppB.
  ASSERT_EQ(master.size(), 2u);
  ASSERT_TRUE(master.count("PRG1"));
  EXPECT_EQ(master.at("PRG1").SCCategory, "second");
  EXPECT_EQ(master.at("PRG1").LifeCycleId, "LC-second");
  EXPECT_EQ(master.at("PRG1").TechnologyLead, "Lead second");
  EXPECT_EQ(static_cast<const std::vector<std::string>&>(master.at("PRG1").TechnologyLeadID),
            std::vector<std::string>{"id-second"});
  EXPECT_EQ(master.at("PRG3").Stakeholder, "Holder");
  EXPECT_FALSE(master.count("PRG2"));
}

TEST_F(SingleApp, CountryMasterIsKeyedByTheExtractsTextForOneApplicationOfAllTypes) {
  Country(kAppA, "UK", "Britain", "EU");
  Country(kAppB, "Mexico", "Mexico", "Americas");
  // This row repeats the key UK within the application, so its new text and region must replace
  // "Britain" and "EU" from the earlier row.
  Country(kAppA, "UK", "United Kingdom", "Europe");
  // The type here is "region" rather than the default "country"; the row must still be read, since
  // the type does not filter.
  Country(kAppA, "SG", "Singapore", "Asia", "region");
  auto [maps, err] = base_->MasterCountry(kAppA);
  ASSERT_FALSE(err) << err.Text();
  // DataMaster takes oldval to newval and DataMaster2 takes the same oldval to region, so both
  // maps have the same keys.
  EXPECT_EQ(maps.DataMaster, (TextMap{{"SG", "Singapore"}, {"UK", "United Kingdom"}}));
  EXPECT_EQ(maps.DataMaster2, (TextMap{{"SG", "Asia"}, {"UK", "Europe"}}));
}

TEST_F(SingleApp, ReferenceReadsReturnARefusedConnection) {
  BaseController refused = RefusedBase();
  EXPECT_TRUE(refused.MasterInitiativeGenerateByProgramID(kAppA).second);
  EXPECT_TRUE(refused.MasterCountry(kAppA).second);
  // The user map needs no store.
  auto [users, uerr] = refused.MasterUserByPortal(kAppA);
  EXPECT_FALSE(uerr);
  EXPECT_TRUE(users.empty());
}

TEST_F(SingleApp, DiffDateIsTheFractionalDayDifference) {
  // The result is t2 minus t1 in days. From 6:00 on 1 March to 18:00 on 2 March is 36 hours, or
  // 1.5; midnight on 29 February lies 30 hours earlier, giving -1.25; 36 minutes are 0.6 hours, or
  // 0.025.
  const toolkit::Time t1 = toolkit::Time::Date(2024, 3, 1, 6, 0, 0);
  struct Case {
    toolkit::Time t2;
    double days;
  } cases[] = {
      {toolkit::Time::Date(2024, 3, 2, 18, 0, 0), 1.5},
      {toolkit::Time::Date(2024, 3, 1, 6, 0, 0), 0.0},
      {toolkit::Time::Date(2024, 2, 29, 0, 0, 0), -1.25},
      {toolkit::Time::Date(2024, 3, 1, 6, 36, 0), 0.025},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(base_->DiffDate(t1, c.t2), c.days);
}

TEST_F(SingleApp, DriversArePerProgramOnceEachAndEmptyOnesAreLeftOut) {
  // P1 and P2 share a program and a driver, so "Growth" must appear once. P4 has an empty driver,
  // and P9 has no entry in programOf.
  const TextMap programOf{{"P1", "PRG1"}, {"P2", "PRG1"}, {"P3", "PRG2"}, {"P4", "PRG2"}};
  const TextMap drivers{{"P1", "Growth"}, {"P2", "Growth"}, {"P3", "Risk"}, {"P4", ""}, {"P9", "Cost"}};
  TextMap texts = base_->DriverByProgramID(programOf, drivers);
  // A project the core workbook did not hold counts under the empty program id.
  EXPECT_EQ(texts, (TextMap{{"PRG1", "Growth \n "}, {"PRG2", "Risk \n "}, {"", "Cost \n "}}));
  // Two different drivers of one program are both kept, in the order of their projects P1 and P2,
  // not alphabetically. Each text, the last one included, is followed by " \n ".
  TextMap two = base_->DriverByProgramID({{"P1", "PRG1"}, {"P2", "PRG1"}}, {{"P1", "Growth"}, {"P2", "Cost"}});
  EXPECT_EQ(two.at("PRG1"), "Growth \n Cost \n ");
}

TEST_F(SingleApp, WorkbookRowsSkipTheHeaderAndShortRowsAndReadCellsAsShown) {
  xlsx::Workbook book;
  auto [first, aerr] = book.AddSheet("Extract");
  ASSERT_FALSE(aerr);
  auto [second, berr] = book.AddSheet("Other");
  ASSERT_FALSE(berr);
  // Rows and columns count from 0, so row 0 is the header. It is five cells wide, which means its
  // width alone would not exclude it.
  for (int c = 0; c < 5; ++c) ASSERT_FALSE(first->SetText(0, c, "head"));  // the header
  ASSERT_FALSE(first->SetText(1, 0, "short"));
  // Cell 1 is left unset, yet the row still reaches column 2, so its width is three and it falls
  // below the limit of 4 passed later.
  ASSERT_FALSE(first->SetText(1, 2, "row"));  // three cells
  ASSERT_FALSE(first->SetText(2, 0, "P1"));
  ASSERT_FALSE(first->SetNumber(2, 1, 1250.5));
  ASSERT_FALSE(first->SetText(2, 2, "not a number"));
  ASSERT_FALSE(first->SetText(2, 3, "2024-05-01"));
  ASSERT_FALSE(first->SetNumber(2, 3 + 1, 7));  // five cells
  ASSERT_FALSE(first->SetText(4, 4, "gap"));     // row 3 never stored; row 4 has five cells
  // These rows are six cells wide and would pass the width limit, so reading past the first sheet
  // would show up as an extra entry in seen.
  for (int c = 0; c < 6; ++c) ASSERT_FALSE(second->SetText(1, c, "second sheet"));
  const std::string file = Folder() + "/rows.xlsx";
  ASSERT_FALSE(book.Save(file));

  std::vector<std::pair<int, std::vector<std::string>>> seen;
  std::vector<double> numbers;
  toolkit::Error err = duvev::controllers::extract::ReadWorkbookRows(
      file, 4, [&](int index, const xlsx::RowView& row) {
        std::vector<std::string> texts;
        // Column 5 lies beyond the five-cell rows and must read as an empty text, as must the
        // unset cells before "gap".
        for (int c = 0; c < 6; ++c) texts.push_back(duvev::controllers::extract::CellText(row, c));
        seen.push_back({index, texts});
        numbers.push_back(duvev::controllers::extract::CellNumber(row, 1) +
                          duvev::controllers::extract::CellNumber(row, 2));
        return toolkit::Error();
      });
  ASSERT_FALSE(err) << err.Text();
  // The index passed to the visitor is the row's position in the sheet, so it goes from 2 to 4;
  // skipped rows do not shift the count.
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::vector<std::string>>>{
                      {2, {"P1", "1250.5", "not a number", "2024-05-01", "7", ""}}, {4, {"", "", "", "", "gap", ""}}}));
  // A text cell counts 0 in a sum of numbers.
  EXPECT_EQ(numbers, (std::vector<double>{1250.5, 0}));

  // The first failure of the visitor ends the reading.
  int visits = 0;
  err = duvev::controllers::extract::ReadWorkbookRows(file, 4, [&](int, const xlsx::RowView&) {
    ++visits;
    return toolkit::Error("stop here");
  });
  EXPECT_EQ(err.Text(), "stop here");
  EXPECT_EQ(visits, 1);
}

TEST_F(SingleApp, AFileThatIsNoWorkbookGivesTheReadersErrorAndNoRow) {
  const std::string fake = Folder() + "/PXQ_Core_Project_Extract.xlsx";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the reader opens it.
  std::ofstream(fake) << "Program|Project\nPRG1|P1\n";
  // Two failures are covered: a file that exists but holds plain text, and a path with no file.
  for (const std::string& file : {fake, Folder() + "/missing.xlsx"}) {
    bool called = false;
    toolkit::Error err = duvev::controllers::extract::ReadWorkbookRows(file, 1, [&](int, const xlsx::RowView&) {
      called = true;
      return toolkit::Error();
    });
    EXPECT_TRUE(err) << file;
    EXPECT_FALSE(called) << file;
  }
}

TEST_F(SingleApp, ImpactedCountriesAreGatheredPerProgramOnceEach) {
  xlsx::Workbook book;
  auto [sheet, aerr] = book.AddSheet("Countries");
  ASSERT_FALSE(aerr);
  // The cells field is the width the row will have, which decides whether the loader takes it.
  struct Line {
    std::string project, country;
    int cells;
  } lines[] = {{"P1", "UK", 18}, {"P2", "UK", 18}, {"P1", "DE", 18}, {"P1", "XX", 18},
               {"P1", "YY", 18}, {"P9", "DE", 18}, {"P1", "FR", 17}};
  int r = 1;
  for (const Line& l : lines) {
    ASSERT_FALSE(sheet->SetText(r, 3, l.project));
    ASSERT_FALSE(sheet->SetText(r, 15, l.country));
    // Writing the cell at index cells - 1 stretches the row to its intended width: index 17 for 18
    // cells, index 16 for the 17-cell FR row.
    ASSERT_FALSE(sheet->SetText(r, l.cells - 1, l.cells == 18 ? "last" : l.country));
    ++r;
  }
  ASSERT_FALSE(book.Save(Folder() + "/PXQ_Impacted_Countries_Extract.xlsx"));
  const TextMap programs{{"P1", "PRG1"}, {"P2", "PRG1"}};
  const TextMap country{{"UK", "United Kingdom"}, {"DE", "Germany"}, {"FR", "France"}};
  const TextMap region{{"UK", "Europe"}, {"DE", "Europe"}, {"FR", "Europe"}};
  // P1 and P2 both lead to PRG1, so the second UK adds nothing. XX and YY both map to an empty
  // text, which is stored once. P9 has no program, so its DE goes under the bare keys "Country"
  // and "Region".
  auto [lists, err] =
      base_->ImpactCountryProgramID(Folder(), "PXQ_Impacted_Countries_Extract.xlsx", programs, country, region);
  ASSERT_FALSE(err) << err.Text();
  // Unmapped texts add one empty entry per program; the 17-cell row is left out.
  EXPECT_EQ(lists, (duvev::controllers::TextListMap{{"CountryPRG1", {"United Kingdom", "Germany", ""}},
                                                    {"RegionPRG1", {"Europe", ""}},
                                                    {"Country", {"Germany"}},
                                                    {"Region", {"Europe"}}}));

  std::ofstream(Folder() + "/broken.xlsx") << "no workbook";
  EXPECT_TRUE(base_->ImpactCountryProgramID(Folder(), "broken.xlsx", programs, country, region).second);
}

}  // namespace
}  // namespace duvev_extract_test
