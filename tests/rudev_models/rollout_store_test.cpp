// The rollout records of rud-ev through the object mapper, on both backends: waves, segments and tracker
// rows with the text ids their writers give, training figures under their snake-case keys with field names
// in JSON.
#include <gtest/gtest.h>

#include <string>

#include "apps/rud-ev/models/rollout.h"
#include "rudev_models/record_round_trip.h"

namespace {

using rudev_test::DocKeys;
using rudev_test::DocType;
using rudev_test::Keys;
using rudev_test::Instant;

class RolloutStore : public rudev_test::RecordTrip {};
RUDEV_BOTH_BACKENDS(RolloutStore);

// Stores three records whose "_id" is a text chosen by the writer. They are built without a
// factory function, so each id is set by hand before the record is stored.
TEST_P(RolloutStore, TextIdRecordsUnderTheirKeys) {
  rudev::MasterWaveModel w;
  // Looks like an object id but is handed over as text; the type check below makes sure it is not
  // turned into one.
  w.Id = toolkit::ObjectId::New().Hex();
  w.CountryCode = "SG";
  w.Country = "Singapore";
  w.Name = "Wave 1";
  w.DateStart = Instant();
  mongo::Document wd = RoundTrip(w);
  // DateFinish is not set and still has its key.
  EXPECT_EQ(DocKeys(wd), (Keys{"_id", "CountryCode", "Country", "Name", "DateStart", "DateFinish"}));
  EXPECT_EQ(DocType(wd, "_id"), BSON_TYPE_UTF8);
  EXPECT_EQ(DocType(wd, "DateStart"), BSON_TYPE_DATE_TIME);

  rudev::MasterSegmentModel s;
  s.Id = "SEG1";
  s.Name = "Branches";
  s.Color = "#336699";
  mongo::Document sd = RoundTrip(s);
  EXPECT_EQ(DocKeys(sd), (Keys{"_id", "name", "color"}));
  EXPECT_EQ(sd.GetString("_id").value_or(""), "SEG1");

  rudev::TrackerModel t;
  t.Id = "TR-LC1-3";
  t.LCId = "LC1";
  t.SegmentId = "SEG1";
  t.RAG = "Amber";
  // A figure written as text; the slash form must come back unchanged.
  t.YtdRollouts = "12/40";
  mongo::Document td = RoundTrip(t);
  EXPECT_EQ(DocKeys(td), (Keys{"_id", "lcid", "deliverable", "segmentid", "rag", "ytdrollouts", "progressupdate"}));
  EXPECT_EQ(DocType(td, "_id"), BSON_TYPE_UTF8);
  EXPECT_EQ(td.GetString("ytdrollouts").value_or(""), "12/40");
}

// The stored keys are in snake case while JSON uses the field names, so the two forms are checked
// separately.
TEST_P(RolloutStore, TrainingStoresSnakeCaseKeysAndAnswersFieldNames) {
  rudev::TrainingModel m = rudev::NewTrainingModel();
  m.Country = "SG";
  m.WaveNumber = 2;
  m.ProgramName = "Branch onboarding";
  m.ProjectName = "Core";
  // The live date is a plain text here, unlike the DateStart of a wave, which is stored as a date.
  m.LiveDate = "2024-06-01";
  m.Rag = "Green";
  m.JobFamily = "Teller";
  // One past the 32-bit maximum, so this count needs a 64-bit integer in the store, while the
  // small numbers take 32 bits. In JSON it must appear in full as 2147483648.
  m.HeadCount = int64_t{1} << 31;
  m.TrainingMedium = "Classroom";
  m.TrainingSession = 3;
  m.TimeCommitmentHours = 6;
  mongo::Document d = RoundTrip(m);
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "country", "wave_number", "program_name", "project_name", "live_date", "rag",
                              "job_family", "headcount", "training_medium", "training_session",
                              "time_commitment_hours"}));
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_OID);
  EXPECT_EQ(DocType(d, "wave_number"), BSON_TYPE_INT32);
  EXPECT_EQ(DocType(d, "time_commitment_hours"), BSON_TYPE_INT32);
  EXPECT_EQ(DocType(d, "headcount"), BSON_TYPE_INT64);
  EXPECT_EQ(d.GetString("program_name").value_or(""), "Branch onboarding");

  const std::string json = toolkit::Jsonify(toolkit::Value(&m));
  for (const char* key : {"\"WaveNumber\":2", "\"ProgramName\":\"Branch onboarding\"", "\"TimeCommitmentHours\":6",
                          "\"HeadCount\":2147483648", "\"LiveDate\":\"2024-06-01\""})
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  // No stored key may show up in the JSON. The search heeds letter case, so "headcount" does not
  // hit the "HeadCount" that belongs there.
  for (const char* stored : {"wave_number", "program_name", "time_commitment_hours", "headcount"})
    EXPECT_EQ(json.find(stored), std::string::npos) << stored;
}

TEST_P(RolloutStore, ConstructorAndCollections) {
  // Each call must make a fresh id, or a second training record would clash with the first.
  EXPECT_NE(rudev::NewTrainingModel().Id, rudev::NewTrainingModel().Id);
  // The collection names are fixed texts that stored data depends on, and they follow no single
  // rule: "Trackers" is plural, the others are not.
  EXPECT_EQ(rudev::MasterWaveModel().TableName(), "MasterWave");
  EXPECT_EQ(rudev::MasterSegmentModel().TableName(), "MasterSegment");
  EXPECT_EQ(rudev::TrackerModel().TableName(), "Trackers");
  EXPECT_EQ(rudev::TrainingModel().TableName(), "Training");
  static_assert(rudev::TrainingModel::kDatabase == rudev::Database::Application);
  static_assert(rudev::TrackerModel::kDatabase == rudev::Database::Application);
}

}  // namespace
