// The dashboard's cards: a stored document read into a card and written as the whole initiative record
// gives the very text of the document read into that record and written by the JSON writer, whatever
// the stored kinds, and one writer's record carries nothing from one card to the next.
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/answer_json.h"
#include "apps/duv-ev/controllers/dashboard/initiative_cards.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/document.h"
#include "toolkit/json.h"

namespace duvev_dashboard_test {
namespace {

using duvev::controllers::CurtainCard;
using duvev::controllers::JsonListsInParts;
using duvev::controllers::JsonOfFullShape;
using duvev::controllers::PanelCard;
using toolkit::List;
using toolkit::Value;

// Stored documents as a read selecting the cards' keys hands them over: every key set, unusual kinds
// (numbers of other widths, texts where booleans are kept, nulls), keys missing, a key naming no field.
const char* const kStored[] = {
    R"({"_id": {"$oid": "5a1b00000000000000000001"}, "InitiativeID": "I-1", "LifeCycleId": "LC1",
        "BusinessDriverId": "D1", "SCCategory": "3", "BusinessDriverImpact": "Primary",
        "ProjectName": "Quote \" back \\ <b>&amp;</b> Ünïcödé ✓", "Color": "red", "BusinessImpact": "High",
        "Tag1": true, "Tag2": false, "Tag3": true, "Tag4": true, "Tag5": false, "Tag6": true, "Tag7": false,
        "Tag8": true, "Tag9": false, "Tag10": true, "type": "T1",
        "Attachments": [{"Id": "a1", "FileName": "plan.pdf", "Description": "x",
                         "updated_date": {"$date": "2024-02-03T04:05:06.789Z"}, "updated_by": "ann"}],
        "SetAsComplete": true, "ProgressCompletion": 0.125, "DisplayProgress": "Green",
        "ProjectManager": "Manager", "AccountableExecutive": "Exec", "TechnologyLead": "Lead",
        "Sponsor": "Sponsor", "StartDate": {"$date": "2024-01-01T00:00:00Z"},
        "FinishDate": {"$date": "2030-12-31T23:59:59.999Z"}, "RevisedEndDate": {"$date": "2031-01-01T00:00:00Z"},
        "Milestones": [{"Name": "M1", "OwnerID": "ann", "Owner": "Ann", "Completed": true,
                        "EndDate": {"$date": "2025-06-30T00:00:00Z"}}],
        "FiveShifts": ["Shift A", ""], "created_by": "GENERATEEXCEL", "StandAlone": true})",
    // Numbers of other widths and texts where numbers and booleans are kept.
    R"({"_id": {"$oid": "5a1b00000000000000000002"}, "InitiativeID": "I-2", "ProgressCompletion": 7,
        "Tag1": "true", "Tag2": 1, "SetAsComplete": "yes", "StandAlone": 0, "ProjectName": 42,
        "FinishDate": "2030-01-01", "type": null})",
    // Nulls and empty lists where lists are kept, almost every key missing.
    R"({"_id": {"$oid": "5a1b00000000000000000003"}, "Attachments": null, "Milestones": [], "FiveShifts": null})",
    R"({})",
};

// The document with only the keys a read selects, as the store hands it over.
mongo::Document Selected(const mongo::Document& doc, const std::vector<std::string>& keys) {
  const std::set<std::string> wanted(keys.begin(), keys.end());
  bson_t out = BSON_INITIALIZER;
  bson_iter_t it;
  if (bson_iter_init(&it, doc.Bson()))
    while (bson_iter_next(&it))
      if (wanted.count(bson_iter_key(&it))) bson_append_iter(&out, nullptr, 0, &it);
  mongo::Document selected = mongo::Document::FromBson(&out);
  bson_destroy(&out);
  return selected;
}

template <class Full, class Card>
void ExpectCardsWrittenAsTheirRecords(const std::vector<std::string>& keys, void (*fill)(const Card&, Full&)) {
  auto cards = std::make_shared<std::vector<Card>>();
  List fullRecords;
  for (const char* json : kStored) {
    auto [stored, err] = mongo::Document::FromJson(json);
    ASSERT_FALSE(err) << err.Text() << "\n" << json;
    const mongo::Document doc = Selected(stored, keys);
    Full full;
    ASSERT_FALSE(dalven::dbc::mongo::DecodeInto(doc, toolkit::TypeOf<Full>(), &full)) << json;
    fullRecords.push_back(Value(full));
    Card card;
    ASSERT_FALSE(dalven::dbc::mongo::DecodeInto(doc, toolkit::TypeOf<Card>(), &card)) << json;
    cards->push_back(card);
  }
  // The documents in both orders, so that each card follows one that holds more and one that holds less.
  List items, expected;
  for (int round = 0; round < 2; ++round)
    for (size_t n = 0; n < cards->size(); ++n) {
      const size_t i = round == 0 ? n : cards->size() - 1 - n;
      items.push_back(Value::View(toolkit::TypeOf<Card>(), &(*cards)[i], cards));
      expected.push_back(fullRecords[i]);
    }
  // One run: one writer, and so one record, for every card.
  auto [texts, err] = JsonListsInParts({&items}, 1, items.size(), JsonOfFullShape<Full, Card>(fill));
  ASSERT_FALSE(err) << err.Text();
  std::string written;
  texts[0].AppendTo(written);
  EXPECT_EQ(written, toolkit::Jsonify(Value(expected)));
}

TEST(InitiativeCardsTest, PanelCardsAreWrittenAsTheInitiativeRecordsTheyWereReadFrom) {
  for (const auto* keys : {&duvev::controllers::PanelCardKeys(), &duvev::controllers::JoinedPanelCardKeys()})
    ExpectCardsWrittenAsTheirRecords<duvev::InitiativeModel, PanelCard>(*keys, &duvev::controllers::FillPanelCard);
}

TEST(InitiativeCardsTest, CurtainInitiativesAreWrittenAsTheWorkbookRecordsTheyWereReadFrom) {
  ExpectCardsWrittenAsTheirRecords<duvev::InitiativeExcelCBModel, CurtainCard>(duvev::controllers::CurtainCardKeys(),
                                                                                &duvev::controllers::FillCurtainCard);
}

// The first stored document names every key of the reads, so the tables above cover each selected key.
TEST(InitiativeCardsTest, TheFullDocumentHoldsEveryKeyTheReadsSelect) {
  auto [doc, err] = mongo::Document::FromJson(kStored[0]);
  ASSERT_FALSE(err);
  for (const auto* keys : {&duvev::controllers::PanelCardKeys(), &duvev::controllers::JoinedPanelCardKeys(),
                           &duvev::controllers::CurtainCardKeys()})
    for (const auto& key : *keys) EXPECT_TRUE(doc.Has(key)) << key;
}

}  // namespace
}  // namespace duvev_dashboard_test
