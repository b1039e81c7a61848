// The rollout records of rud-ev, kept in the application's database: the rollout waves of each country
// (kept by the wave editor of the rollout map), the segments and rows of the execution tracker, and the
// training figures of each country and wave. Waves, segments and tracker rows have text ids given by the
// code that writes them; training figures have object ids.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/rud-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev {

// One rollout wave of a country. The wave editor gives a new wave the hexadecimal text of a fresh
// object id as its id.
struct MasterWaveModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(MasterWaveModel)
  static constexpr Database kDatabase = Database::Application;
  std::string Id;
  std::string CountryCode;
  std::string Country;
  std::string Name;
  toolkit::Time DateStart;
  toolkit::Time DateFinish;

  std::string TableName() const override { return "MasterWave"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, MasterWaveModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")RUDEV_AS_NAMED(CountryCode)RUDEV_AS_NAMED(Country)
                                 RUDEV_AS_NAMED(Name)RUDEV_AS_NAMED(DateStart)RUDEV_AS_NAMED(DateFinish)))
RUDEV_RECORD_EXTERN(MasterWaveModel)

// One segment of the execution tracker with its colour; read only.
struct MasterSegmentModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(MasterSegmentModel)
  static constexpr Database kDatabase = Database::Application;
  std::string Id;
  std::string Name;
  std::string Color;

  std::string TableName() const override { return "MasterSegment"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, MasterSegmentModel, (orm::ModelBase), (Id, R"(bson:"_id")")(Name)(Color)))
RUDEV_RECORD_EXTERN(MasterSegmentModel)

// One row of the execution tracker under a life cycle (`LCId`) and a segment (`SegmentId`, the id of a
// MasterSegment entry); its text id is given by the page that saves it.
struct TrackerModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(TrackerModel)
  static constexpr Database kDatabase = Database::Application;
  std::string Id;
  std::string LCId;
  std::string Deliverable;
  std::string SegmentId;
  std::string RAG;
  std::string YtdRollouts;
  std::string ProgressUpdate;

  std::string TableName() const override { return "Trackers"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, TrackerModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(LCId)(Deliverable)(SegmentId)(RAG)(YtdRollouts)
                                 (ProgressUpdate)))
RUDEV_RECORD_EXTERN(TrackerModel)

// One training figure of a country and wave for the rollout map, stored under snake-case keys
// ("wave_number", "time_commitment_hours"); JSON carries the field names.
struct TrainingModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(TrainingModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Country;
  int64_t WaveNumber = 0;
  std::string ProgramName;
  std::string ProjectName;
  std::string LiveDate;
  std::string Rag;
  std::string JobFamily;
  int64_t HeadCount = 0;
  std::string TrainingMedium;
  int64_t TrainingSession = 0;
  int64_t TimeCommitmentHours = 0;

  std::string TableName() const override { return "Training"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, TrainingModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Country)(WaveNumber, R"(bson:"wave_number,minsize")")
                                 (ProgramName, R"(bson:"program_name")")(ProjectName, R"(bson:"project_name")")
                                 (LiveDate, R"(bson:"live_date")")(Rag)(JobFamily, R"(bson:"job_family")")
                                 RUDEV_MIN(HeadCount)(TrainingMedium, R"(bson:"training_medium")")
                                 (TrainingSession, R"(bson:"training_session,minsize")")
                                 (TimeCommitmentHours, R"(bson:"time_commitment_hours,minsize")")))
RUDEV_RECORD_EXTERN(TrainingModel)

// A fresh object id and every other field empty.
TrainingModel NewTrainingModel();

}  // namespace rudev
