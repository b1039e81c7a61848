// The records the project-portfolio extract loader shares with the retail-banking application, kept in
// its database: the flag "Upload Clarity" in "Flag" (an upload waiting for the loader while its status
// is true) and one "Process" record per run with its progress and outcome.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace consoleapp {

// The name of the flag record of an announced upload.
inline constexpr const char* kUploadFlagName = "Upload Clarity";

// Stored as "_id", "name", "status"; JSON under the field names.
struct FlagModel : orm::ModelBase {
  toolkit::ObjectId Id;
  std::string Name;
  bool Status = false;

  std::string TableName() const override { return "Flag"; }
  toolkit::Value RecordID() override { return Id; }
};

// Every stored key is the field's name, "_id" for Id; JSON under the field names.
struct ProcessModel : orm::ModelBase {
  toolkit::ObjectId Id;
  std::string App;
  std::string ProcessID;  // the hexadecimal text of Id
  std::string ProcessName;
  double Progress = 0;
  std::string Status;  // "PROCESSING", "COMPLETED", "FAIL"
  std::string Message;
  toolkit::Time Start_Date;
  toolkit::Time Finish_Date;
  double Duration = 0;
  std::string Processed_By;

  std::string TableName() const override { return "Process"; }
  toolkit::Value RecordID() override { return Id; }
};

PXQ_RECORD_EMBED(consoleapp, FlagModel, (orm::ModelBase),
                 (Id, R"(json:"Id" bson:"_id")")(Name, R"(json:"Name" bson:"name")")(Status, R"(json:"Status" bson:"status")"))
PXQ_RECORD_EMBED(consoleapp, ProcessModel, (orm::ModelBase),
                 (Id, R"(json:"Id" bson:"_id")")(App, R"(json:"App" bson:"App")")
                 (ProcessID, R"(json:"ProcessID" bson:"ProcessID")")(ProcessName, R"(json:"ProcessName" bson:"ProcessName")")
                 (Progress, R"(json:"Progress" bson:"Progress")")(Status, R"(json:"Status" bson:"Status")")
                 (Message, R"(json:"Message" bson:"Message")")(Start_Date, R"(json:"Start_Date" bson:"Start_Date")")
                 (Finish_Date, R"(json:"Finish_Date" bson:"Finish_Date")")(Duration, R"(json:"Duration" bson:"Duration")")
                 (Processed_By, R"(json:"Processed_By" bson:"Processed_By")"))

// Fresh records: a new object id, every other field empty.
FlagModel NewFlag();
ProcessModel NewProcess();

}  // namespace consoleapp
